#!/usr/bin/python3
"""Writes the dialling codes the phone book ships, from libphonenumber's data as Debian's
python3-phonenumbers package holds it (its geodata modules).

  codes-international.tsv  a row per country calling code with the country's English name,
                           then every place the data names with at most 4 digits after the
                           country code (English names)
  codes-russia.tsv         Russia's three-digit area codes with their Russian names

Each line is "name<TAB>country code<TAB>city code" in UTF-8. Names are made to fit the codes
entry (80 bytes of Windows-1251): accents the code page lacks are dropped; a name that still
does not fit is left out and counted. Run by hand:

  /usr/bin/python3 phonebook/data/make-codes.py [OUTPUT_FOLDER]
"""
import os
import sys
import unicodedata

import phonenumbers
from phonenumbers import geocoder
from phonenumbers.geodata import GEOCODE_DATA

NAME_BYTES = 80
MAX_CITY_DIGITS = 4
SOURCE = "libphonenumber geodata (Apache-2.0), Debian package python3-phonenumbers"


def fitted(name):
    """The name in a form Windows-1251 holds within the field, or None."""
    name = " ".join(name.split())
    try:
        encoded = name.encode("cp1251")
    except UnicodeEncodeError:
        plain = "".join(c for c in unicodedata.normalize("NFKD", name)
                        if not unicodedata.combining(c))
        try:
            encoded = plain.encode("cp1251")
            name = plain
        except UnicodeEncodeError:
            return None
    return name if 0 < len(encoded) <= NAME_BYTES else None


def split_prefix(prefix, calling_codes):
    for n in (1, 2, 3):
        if int(prefix[:n]) in calling_codes:
            return prefix[:n], prefix[n:]
    return None, None


def international(calling_codes):
    rows, left_out = [], 0
    for code in sorted(calling_codes):
        region = geocoder.region_code_for_country_code(code)
        if region in ("001", "ZZ"):
            continue  # non-geographic numbers (freephone, satellites)
        name = fitted(geocoder._region_display_name(region, "en") or region)
        if name is None:
            left_out += 1
            continue
        rows.append((name, str(code), ""))
    places = []
    for prefix, names in GEOCODE_DATA.items():
        country, city = split_prefix(prefix, calling_codes)
        if country is None or not 1 <= len(city) <= MAX_CITY_DIGITS or "en" not in names:
            continue
        name = fitted(names["en"])
        if name is None:
            left_out += 1
            continue
        places.append((int(country), city, name))
    for country, city, name in sorted(places):
        rows.append((name, str(country), city))
    return rows, left_out


def russia():
    rows, left_out = [], 0
    for prefix, names in sorted(GEOCODE_DATA.items()):
        # Three digits after 7; 76x and 77x are Kazakhstan's.
        if len(prefix) != 4 or prefix[0] != "7" or prefix[1] in "67" or "ru" not in names:
            continue
        name = fitted(names["ru"])
        if name is None:
            left_out += 1
            continue
        rows.append((name, "", prefix[1:]))
    return rows, left_out


def write(path, title, rows):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(f"# {title}\n# Source: {SOURCE} {phonenumbers.__version__}\n")
        out.write("# name\tcountry code\tcity code\n")
        for row in rows:
            out.write("\t".join(row) + "\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    calling_codes = set(phonenumbers.COUNTRY_CODE_TO_REGION_CODE)
    rows, left = international(calling_codes)
    write(os.path.join(folder, "codes-international.tsv"), "International dialling codes", rows)
    print(f"codes-international.tsv: {len(rows)} rows, {left} names left out")
    rows, left = russia()
    write(os.path.join(folder, "codes-russia.tsv"), "Russian area codes", rows)
    print(f"codes-russia.tsv: {len(rows)} rows, {left} names left out")


if __name__ == "__main__":
    main()
