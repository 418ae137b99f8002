#!/bin/sh
# The shipped code tables are what make-codes.py makes from the installed data, when the
# installed package is the version the tables were made from.
set -eu
data="$1"
recorded=$(sed -n 's/^# Source: .* \([0-9.]*\)$/\1/p' "$data/codes-international.tsv")
installed=$(/usr/bin/python3 -c 'import phonenumbers; print(phonenumbers.__version__)' 2>/dev/null || true)
if [ "$installed" != "$recorded" ]; then
    echo "python3-phonenumbers $installed installed, tables made from $recorded: not compared"
    exit 0
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$data/make-codes.py" "$out"
cmp "$data/codes-international.tsv" "$out/codes-international.tsv"
cmp "$data/codes-russia.tsv" "$out/codes-russia.tsv"
echo "tables equal the rebuild from $installed"
