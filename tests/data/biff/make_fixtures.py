#!/usr/bin/python3
"""Writes the xlwt fixtures of the BIFF reader tests into this folder.

Run with the system Python that has python3-xlwt: /usr/bin/python3 make_fixtures.py
The tests read the .xls files as they are committed; run this again only to remake them.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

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


# Number formats as xlwt users give them, one per kind of value (column A names the kind of
# the value in column B).
XLWT_KINDS = [
    ("date", datetime.date(2024, 2, 29), "D-MMM-YY"),
    ("date", datetime.date(2024, 2, 29), "YYYY-MM-DD"),
    ("date", datetime.date(2024, 2, 29), "[$-409]d-mmm-yy;@"),
    ("datetime", datetime.datetime(2024, 2, 29, 10, 30), "yyyy-mm-dd hh:mm:ss"),
    ("datetime", datetime.datetime(2024, 2, 29, 10, 30), "M/D/YY h:mm"),
    ("time", datetime.time(10, 30), "h:mm AM/PM"),
    ("time", datetime.time(10, 30, 15), "[h]:mm:ss"),
    ("time", datetime.time(10, 30, 15), "mm:ss.0"),
    ("money", 1.5, '"$"#,##0.00_);("$"#,##0.00)'),
    ("money", 1.5, "[$\u20ac-407] #,##0.00"),
    ("money", 1234.56, '#,##0.00 "\u20ac"'),
    ("percent", 0.125, "0.00%"),
    ("number", 2.5, "0.00"),
    ("number", 1234.5, "#,##0.0"),
]


def xlwt_kinds_workbook(path):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Kinds")
    ws.write(0, 0, "kind")
    ws.write(0, 1, "value")
    for r, (kind, value, fmt) in enumerate(XLWT_KINDS, start=1):
        ws.write(r, 0, kind)
        ws.write(r, 1, value, xlwt.easyxf(num_format_str=fmt))
    wb.save(path)


def peer_kinds_workbooks():
    """kinds.csv as Gnumeric (BIFF8 and BIFF5) and LibreOffice Calc (BIFF8) read and write it."""
    source = os.path.join(HERE, "kinds.csv")
    subprocess.run(["ssconvert", source, os.path.join(HERE, "gnumeric_kinds.xls")], check=True)
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", source,
                    os.path.join(HERE, "gnumeric_kinds_biff5.xls")], check=True)
    with tempfile.TemporaryDirectory() as tmp:
        # Comma-separated UTF-8 with a title line, English (US), special numbers detected.
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--infilter=CSV:44,34,76,1,,1033,false,true", "--convert-to", "xls",
                        "--outdir", tmp, source], check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, "kinds.xls"), os.path.join(HERE, "libreoffice_kinds.xls"))


def main():
    types_workbook(os.path.join(HERE, "xlwt_types.xls"))
    types_workbook(os.path.join(HERE, "xlwt_types_1904.xls"), dates_1904=True)
    xlwt_kinds_workbook(os.path.join(HERE, "xlwt_kinds.xls"))
    peer_kinds_workbooks()
    return 0


if __name__ == "__main__":
    sys.exit(main())
