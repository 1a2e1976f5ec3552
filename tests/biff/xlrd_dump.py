#!/usr/bin/python3
"""Prints the first sheet of a workbook as xlrd reads it, one cell per line:
row, column, xlrd cell type, value, number format string (tab-separated, UTF-8).
Texts escape backslash, tab and line feed as \\\\, \\t and \\n. Used by the interop tests."""
import sys

import xlrd


def esc(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    book = xlrd.open_workbook(file_contents=data, formatting_info=True)
    sheet = book.sheet_by_index(0)
    out = sys.stdout
    out.write("sheets\t%d\t%d\t%d\n" % (book.nsheets, sheet.nrows, sheet.ncols))
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            value = esc(cell.value) if cell.ctype == xlrd.XL_CELL_TEXT else repr(cell.value)
            out.write("%d\t%d\t%d\t%s\t%s\n" % (r, c, cell.ctype, value, esc(fmt)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
