#!/usr/bin/env python3
"""Reads a history CSV with Python's csv module and prints its rows as JSON.

Fails (exit 1, the reason on stderr) when the file starts with a byte order mark, is not UTF-8, or is
not byte for byte what Python's own writer makes of the same rows with CR LF line ends and minimal
quoting, which is RFC 4180's form.
"""
import csv
import io
import json
import sys


def main():
    raw = open(sys.argv[1], "rb").read()
    if raw.startswith(b"\xef\xbb\xbf"):
        sys.exit("starts with a byte order mark")
    text = raw.decode("utf-8")
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    again = io.StringIO(newline="")
    csv.writer(again, lineterminator="\r\n", quoting=csv.QUOTE_MINIMAL).writerows(rows)
    if again.getvalue() != text:
        sys.exit("not in the minimal RFC 4180 form:\n%r\n%r" % (text[:400], again.getvalue()[:400]))
    json.dump(rows, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
