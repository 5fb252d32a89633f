#!/usr/bin/env bash
# Makes a PDF printer the default printer: starts CUPS when it is not running and
# adds a cups-pdf queue "PDF" (output in ~/PDF of the printing user). The shell
# prints silently to the default printer, so the demo and the printing tests need it.
set -euo pipefail

QUEUE=PDF
sudo=()
if [[ $(id -u) != 0 ]] && command -v sudo >/dev/null; then sudo=(sudo); fi

# lpstat -r exits 0 whether or not the scheduler runs: read what it says.
scheduler_running() { [[ $(lpstat -r 2>/dev/null) == "scheduler is running" ]]; }

if ! scheduler_running; then
  echo "printer: starting the CUPS scheduler"
  if [[ -d /run/systemd/system ]]; then
    "${sudo[@]}" systemctl start cups
  else
    "${sudo[@]}" cupsd
  fi
  for _ in $(seq 50); do
    scheduler_running && break
    sleep 0.2
  done
  scheduler_running || { echo "printer: CUPS did not start" >&2; exit 1; }
fi

if ! lpstat -p "$QUEUE" >/dev/null 2>&1; then
  echo "printer: adding the cups-pdf queue $QUEUE"
  model=lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
  ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  # lpadmin warns that printer drivers are deprecated; the cups-pdf driver is what we
  # want, so that warning is left out and any other message is shown.
  if [[ -f $ppd ]]; then driver=(-P "$ppd"); else driver=(-m "$model"); fi
  "${sudo[@]}" lpadmin -p "$QUEUE" -E -v cups-pdf:/ "${driver[@]}" 2> >(grep -iv deprecated >&2)
fi
"${sudo[@]}" cupsenable "$QUEUE"
"${sudo[@]}" cupsaccept "$QUEUE"
if [[ $(lpstat -d 2>/dev/null) != *": $QUEUE" ]]; then
  "${sudo[@]}" lpadmin -d "$QUEUE"
fi
echo "printer: $(lpstat -d)"
