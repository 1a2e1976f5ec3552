"""Writes xlwt_book.xls: a workbook with two sheets, written by another program (xlwt)."""
import sys

import xlwt

book = xlwt.Workbook()
sheet = book.add_sheet("Numbers")
for r in range(40):
    sheet.write(r, 0, r)
    sheet.write(r, 1, "row %d" % r)
book.add_sheet("Empty")
book.save(sys.argv[1] if len(sys.argv) > 1 else "xlwt_book.xls")
