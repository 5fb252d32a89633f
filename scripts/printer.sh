#!/usr/bin/env bash
# Makes a PDF printer the default printer: starts CUPS when it is not running and
# adds a cups-pdf queue "PDF" (output in ~/PDF of the printing user). The shell
# prints silently to the default printer, so the demo and the printing tests need it.
set -euo pipefail

QUEUE=PDF
sudo=()
if [[ $(id -u) != 0 ]] && command -v sudo >/dev/null; then sudo=(sudo); fi

if ! lpstat -r >/dev/null 2>&1; then
  echo "printer: starting the CUPS scheduler"
  if [[ -d /run/systemd/system ]]; then
    "${sudo[@]}" systemctl start cups
  else
    "${sudo[@]}" cupsd
  fi
  for _ in $(seq 50); do
    lpstat -r >/dev/null 2>&1 && break
    sleep 0.2
  done
  lpstat -r >/dev/null 2>&1 || { echo "printer: CUPS did not start" >&2; exit 1; }
fi

if ! lpstat -p "$QUEUE" >/dev/null 2>&1; then
  echo "printer: adding the cups-pdf queue $QUEUE"
  model=lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
  ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  # lpadmin warns that printer drivers are deprecated; the cups-pdf driver is what we want.
  if [[ -f $ppd ]]; then
    "${sudo[@]}" lpadmin -p "$QUEUE" -E -v cups-pdf:/ -P "$ppd" 2>/dev/null
  else
    "${sudo[@]}" lpadmin -p "$QUEUE" -E -v cups-pdf:/ -m "$model" 2>/dev/null
  fi
fi
"${sudo[@]}" cupsenable "$QUEUE"
"${sudo[@]}" cupsaccept "$QUEUE"
if [[ $(lpstat -d 2>/dev/null) != *": $QUEUE" ]]; then
  "${sudo[@]}" lpadmin -d "$QUEUE"
fi
echo "printer: $(lpstat -d)"
