#!/usr/bin/env bash
# The packages installed on this machine and purged again (always, by a trap): installed while
# no print server answers (the install succeeds and says how to add the queue later), then the
# printer package installed again with the system's cupsd started for this step (the queue
# "Pelmar" appears); pmfax setup from /usr/bin in a fresh home; the purge leaves no queue and
# none of the packages' files. A cupsd this step started is stopped again (by systemd when it
# runs the machine, else by its process id). Needs root; the packages come from 50-package.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" -eq 0 ] || { echo "51-package-install: needs root" >&2; exit 1; }
debs=("$PWD"/build/pelmar_*.deb "$PWD"/build/pelmar-fax-printer_*.deb)
export DEBIAN_FRONTEND=noninteractive

cups_answers() { lpstat -r 2>/dev/null | grep -qv "not running"; }
work=$(mktemp -d)
cups_pid=""
started_cups_service=0
start_cups() {
  if [ -d /run/systemd/system ]; then
    systemctl start cups
    started_cups_service=1
  else
    /usr/sbin/cupsd -f &
    cups_pid=$!
  fi
  for _ in $(seq 100); do cups_answers && return 0; sleep 0.1; done
  echo "cupsd did not answer" >&2
  return 1
}
stop_cups() {
  if [ "$started_cups_service" = 1 ]; then systemctl stop cups cups.socket cups.path || true; fi
  if [ -n "$cups_pid" ]; then kill "$cups_pid" 2>/dev/null || true; wait "$cups_pid" 2>/dev/null || true; fi
  cups_pid=""
  started_cups_service=0
}
cleanup() {
  apt-get purge -y -q pelmar-fax-printer pelmar > /dev/null 2>&1 || true
  stop_cups
  rm -rf "$work"
}
trap cleanup EXIT

# Without a print server: the install succeeds and says how to add the queue later.
if cups_answers; then
  echo "51-package-install: a print server already runs; not stopping it, skipping the check without one"
else
  apt-get install -y -q "${debs[@]}" > "$work/install.txt" 2>&1 || { cat "$work/install.txt"; exit 1; }
  grep -q "pmfax printer install" "$work/install.txt" ||
    { cat "$work/install.txt"; echo "no note on adding the queue later" >&2; exit 1; }
fi

# With the print server: installing the printer package adds the queue.
cups_answers || start_cups
apt-get install -y -q --reinstall "${debs[@]}" > "$work/reinstall.txt" 2>&1 ||
  { cat "$work/reinstall.txt"; exit 1; }
lpstat -v Pelmar || { cat "$work/reinstall.txt"; echo "no queue after the install" >&2; exit 1; }
dpkg -L pelmar pelmar-fax-printer | sort -u > "$work/files.txt"

# pmfax from the installed files, in a fresh home.
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" LC_ALL=C.UTF-8 \
  /usr/bin/pmfax setup --language en --port /dev/ttyUSB0 > "$work/setup.txt" 2>&1 ||
  { cat "$work/setup.txt"; exit 1; }
[ -f "$home/data/pelmar/Tonel/Bell.wav" ] || { echo "pmfax setup made no installation" >&2; exit 1; }

# Purge: no queue, none of the packages' files.
apt-get purge -y -q pelmar-fax-printer pelmar > "$work/purge.txt" 2>&1 || { cat "$work/purge.txt"; exit 1; }
if lpstat -v Pelmar > /dev/null 2>&1; then echo "the queue survived the purge" >&2; exit 1; fi
left=0
while read -r path; do
  if [ -f "$path" ]; then echo "left after purge: $path" >&2; left=1; fi
done < "$work/files.txt"
[ "$left" = 0 ]
echo "install, queue and purge: clean"
