#!/usr/bin/env bash
# The packages installed on this machine and purged again (always, by a trap): installed with
# apt while cupsd is stopped (the install succeeds with the note), then again with the system's
# cupsd started for this step (the queue "Pelmar" appears); pmfax setup from /usr/bin; the
# purge leaves no queue and none of the packages' files. cupsd is stopped again unless it ran
# before. Needs root; made by 50-package.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" -eq 0 ] || { echo "51-package-install: needs root" >&2; exit 1; }
debs=("$PWD"/build/pelmar_*.deb "$PWD"/build/pelmar-fax-printer_*.deb)
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d)
cups_was_active=0
systemctl is-active --quiet cups 2>/dev/null && cups_was_active=1
cleanup() {
  apt-get purge -y -q pelmar-fax-printer pelmar > /dev/null 2>&1 || true
  [ "$cups_was_active" = 1 ] || systemctl stop cups cups.socket cups.path 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Without cupsd: the install succeeds and says how to add the queue later.
systemctl stop cups cups.socket cups.path 2>/dev/null || true
apt-get install -y -q "${debs[@]}" > "$work/install.txt" 2>&1 || { cat "$work/install.txt"; exit 1; }
grep -q "pmfax printer install" "$work/install.txt" ||
  { cat "$work/install.txt"; echo "no note on adding the queue later" >&2; exit 1; }
dpkg -L pelmar pelmar-fax-printer | sort -u > "$work/files.txt"

# pmfax from the installed files, in a fresh home.
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  /usr/bin/pmfax setup --language en --port /dev/ttyUSB0 > "$work/setup.txt"
[ -f "$home/data/pelmar/Tonel/Bell.wav" ] || { echo "pmfax setup made no installation" >&2; exit 1; }

# With cupsd: reinstalling the printer package adds the queue.
systemctl start cups
for _ in $(seq 50); do lpstat -r 2>/dev/null | grep -qv "not running" && break; sleep 0.2; done
apt-get install -y -q --reinstall "${debs[1]}" > "$work/reinstall.txt" 2>&1 ||
  { cat "$work/reinstall.txt"; exit 1; }
lpstat -v Pelmar || { cat "$work/reinstall.txt"; echo "no queue after the install" >&2; exit 1; }

# Purge: no queue, none of our files.
apt-get purge -y -q pelmar-fax-printer pelmar > "$work/purge.txt" 2>&1 || { cat "$work/purge.txt"; exit 1; }
if lpstat -v Pelmar > /dev/null 2>&1; then echo "the queue survived the purge" >&2; exit 1; fi
left=0
while read -r path; do
  [ -f "$path" ] && { echo "left after purge: $path" >&2; left=1; }
done < "$work/files.txt"
[ "$left" = 0 ]
echo "install, queue and purge: clean"
