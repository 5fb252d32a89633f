#!/usr/bin/env bash
# Makes a PDF printer the default printer: starts CUPS when it is not running and
# adds a cups-pdf queue "PDF" (output in ~/PDF of the printing user). The shell
# prints silently to the default printer, so the demo and the printing tests need it.
# A second cups-pdf queue, "Receipt", has an 80 x 200 mm receipt paper as its
# default paper; it is never made the system's default (the printing tests pick
# it for their own processes only).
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

RECEIPT_QUEUE=Receipt
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

# lpadmin warns that printer drivers are deprecated; the cups-pdf driver is what we
# want, so that warning is left out and any other message is shown.
add_queue() {  # NAME lpadmin-driver-arguments...
  local name=$1
  shift
  echo "printer: adding the cups-pdf queue $name"
  "${sudo[@]}" lpadmin -p "$name" -E -v cups-pdf:/ "$@" 2> >(grep -iv deprecated >&2)
}

if ! lpstat -p "$QUEUE" >/dev/null 2>&1; then
  if [[ -f $ppd ]]; then
    add_queue "$QUEUE" -P "$ppd"
  else
    add_queue "$QUEUE" -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
  fi
fi

# The receipt paper: 80 x 200 mm (227 x 567 points), added beside A4 in every
# paper table of the cups-pdf description and made its default.
if ! lpstat -p "$RECEIPT_QUEUE" >/dev/null 2>&1 && [[ -f $ppd ]]; then
  receipt_ppd=$(mktemp --suffix=.ppd)
  sed -E \
    -e 's/^\*Default(PageSize|PageRegion|ImageableArea|PaperDimension): A4/*Default\1: Receipt80x200/' \
    -e '/^\*(PageSize|PageRegion) A4\//p; /^\*(PageSize|PageRegion) A4\//s/A4\/A4: .*/Receipt80x200\/Receipt 80x200mm: "<<\/PageSize[227 567]\/ImagingBBox null>>setpagedevice"/' \
    -e '/^\*ImageableArea A4\//p; /^\*ImageableArea A4\//s/A4\/A4: .*/Receipt80x200\/Receipt 80x200mm: "0 0 227 567"/' \
    -e '/^\*PaperDimension A4\//p; /^\*PaperDimension A4\//s/A4\/A4: .*/Receipt80x200\/Receipt 80x200mm: "227 567"/' \
    "$ppd" >"$receipt_ppd"
  add_queue "$RECEIPT_QUEUE" -P "$receipt_ppd"
  rm -f "$receipt_ppd"
fi

for name in "$QUEUE" "$RECEIPT_QUEUE"; do
  lpstat -p "$name" >/dev/null 2>&1 || continue
  "${sudo[@]}" cupsenable "$name"
  "${sudo[@]}" cupsaccept "$name"
done
if [[ $(lpstat -d 2>/dev/null) != *": $QUEUE" ]]; then
  "${sudo[@]}" lpadmin -d "$QUEUE"
fi
echo "printer: $(lpstat -d)"
