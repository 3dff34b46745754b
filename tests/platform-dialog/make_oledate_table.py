#!/usr/bin/env python3
"""Writes oledate_table.inc: dates and times with their day numbers counted
from 30 December 1899, weekday, day of the year and formatted text, all
computed by Python's datetime (the oracle of the date-time tests)."""
import datetime
import os

EPOCH = datetime.datetime(1899, 12, 30)
CASES = [
    (1899, 12, 30, 0, 0, 0), (1899, 12, 30, 6, 0, 0), (1899, 12, 29, 6, 0, 0),
    (1899, 12, 31, 0, 0, 0), (1900, 1, 1, 12, 0, 0), (1900, 2, 28, 0, 0, 0),
    (1900, 3, 1, 0, 0, 0), (1600, 2, 29, 23, 59, 59), (2000, 2, 29, 0, 0, 1),
    (2004, 2, 29, 18, 30, 0), (2024, 2, 29, 7, 5, 9), (2023, 3, 1, 0, 0, 0),
    (1970, 1, 1, 0, 0, 0), (2005, 3, 7, 10, 15, 30), (100, 1, 1, 0, 0, 0),
    (9999, 12, 31, 23, 59, 59), (1752, 9, 14, 0, 0, 0), (1, 1, 1, 0, 0, 0),
    (1899, 1, 1, 13, 45, 0), (2038, 1, 19, 3, 14, 8), (2100, 12, 31, 12, 0, 0),
]


def serial(dt):
    delta = dt - EPOCH
    frac = delta.seconds / 86400.0
    return delta.days + frac if delta.days >= 0 else delta.days - frac


def main():
    rows = []
    for y, mo, d, h, mi, s in CASES:
        dt = datetime.datetime(y, mo, d, h, mi, s)
        valid = 100 <= y <= 9999
        rows.append("  {%d, %d, %d, %d, %d, %d, %s, %d, %d, %d, \"%s\"}," % (
            y, mo, d, h, mi, s, repr(serial(dt)), valid, dt.isoweekday() % 7 + 1,
            dt.timetuple().tm_yday, dt.strftime("%Y-%m-%d %H:%M:%S %a %b %j") if valid else ""))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "oledate_table.inc")
    with open(out, "w") as f:
        f.write("// Written by make_oledate_table.py from Python's datetime; do not edit.\n")
        f.write("// year, month, day, hour, minute, second, days, valid, weekday (1 = Sunday),\n")
        f.write("// day of the year, \"%Y-%m-%d %H:%M:%S %a %b %j\"\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
