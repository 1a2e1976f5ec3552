#!/usr/bin/python3
"""Writes the xlwt fixtures of the BIFF reader tests into this folder.

Run with the system Python that has python3-xlwt: /usr/bin/python3 make_fixtures.py
The tests read the .xls files as they are committed; run this again only to remake them.
"""
import datetime
import os
import sys

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))


def types_workbook(path, dates_1904=False):
    wb = xlwt.Workbook(encoding="utf-8")
    wb.dates_1904 = dates_1904
    ws = wb.add_sheet("Types")
    date = xlwt.easyxf(num_format_str="dd/mm/yyyy")
    stamp = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm")
    clock = xlwt.easyxf(num_format_str="h:mm")
    dollars = xlwt.easyxf(num_format_str='"$"#,##0.00_);("$"#,##0.00)')
    euros = xlwt.easyxf(num_format_str="#,##0.00 [$\u20ac-1]")
    plain2 = xlwt.easyxf(num_format_str="0.00")
    titles = ["int", "float", "date", "stamp", "time", "dollars", "euros", "bool", "text", "formula"]
    for c, t in enumerate(titles):
        ws.write(0, c, t)
    rows = [
        (42, 3.25, datetime.date(2024, 2, 29), datetime.datetime(1999, 12, 31, 23, 30),
         datetime.time(6, 15), 1234.5, 99.99, True, "shared", xlwt.Formula('"ab"&"cd"')),
        (-5, -0.001, datetime.date(1900, 3, 1), datetime.datetime(2000, 1, 1, 0, 0),
         datetime.time(18, 0), -0.25, 0, False, "caf\u00e9 \u0416\u20ac", xlwt.Formula("1+2")),
        (30000000000, 1e-300, datetime.date(1904, 1, 2), datetime.datetime(2038, 1, 19, 3, 14),
         datetime.time(0, 0, 1), 5, 1e9, True, "shared", xlwt.Formula("TRUE")),
    ]
    for r, row in enumerate(rows, start=1):
        ws.write(r, 0, row[0])
        ws.write(r, 1, row[1], plain2 if r == 2 else xlwt.Style.default_style)
        ws.write(r, 2, row[2], date)
        ws.write(r, 3, row[3], stamp)
        ws.write(r, 4, row[4], clock)
        ws.write(r, 5, row[5], dollars)
        ws.write(r, 6, row[6], euros)
        ws.write(r, 7, row[7])
        ws.write(r, 8, row[8])
        ws.write(r, 9, row[9])
    # A text longer than one SST record, so that xlwt continues the table in CONTINUE records.
    ws.write(4, 8, "".join(chr(0x41 + i % 26) for i in range(9000)) + "\u0416" * 5000)
    other = wb.add_sheet("Other")
    other.write(0, 0, "second sheet")
    other.write(5, 5, 7)
    wb.save(path)


def main():
    types_workbook(os.path.join(HERE, "xlwt_types.xls"))
    types_workbook(os.path.join(HERE, "xlwt_types_1904.xls"), dates_1904=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
