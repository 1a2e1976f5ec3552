#!/usr/bin/python3
"""Seed corpora for the fuzz targets, one folder per target, from real programs' output.

    /usr/bin/python3 fuzz/make_seeds.py [OUT] [--kuvclip BUILD/apps/kuvclip/kuvclip]

OUT defaults to fuzz/seeds (not committed). The workbooks come from tests/data (Gnumeric,
LibreOffice and xlwt files) and, when they are installed, fresh from python3-xlwt and from
Gnumeric (ssconvert, BIFF5) and LibreOffice (soffice, HTML); the SQLite files from Python's sqlite3 module; the
PNG pictures from a small writer below (every colour type, interlaced or not). With
--kuvclip, its JSON and cells files of those workbooks are seeds too. A peer that is
missing is said on stderr and its seeds are left out.
"""
import argparse
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(os.path.dirname(HERE), "tests", "data")


def write(out, target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(folder, name), mode) as f:
        f.write(data)


def copy(out, target, path):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    shutil.copy(path, folder)


def png(width, height, color_type, depth, interlaced, sample):
    """A PNG whose pixel (x, y) has the samples Sample(x, y), written with filter 0."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]

    def row_bytes(xs, y):
        bits = []
        for x in xs:
            for v in sample(x, y)[:channels]:
                bits.append(v)
        if depth == 8:
            return bytes(bits)
        if depth == 16:
            return b"".join(struct.pack(">H", v) for v in bits)
        packed, acc, n = bytearray(), 0, 0
        for v in bits:
            acc = (acc << depth) | v
            n += depth
            if n == 8:
                packed.append(acc)
                acc, n = 0, 0
        if n:
            packed.append(acc << (8 - n))
        return bytes(packed)

    raw = bytearray()
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    for x0, y0, dx, dy in passes if interlaced else [(0, 0, 1, 1)]:
        xs = list(range(x0, width, dx))
        if not xs:
            continue
        for y in range(y0, height, dy):
            raw += b"\0" + row_bytes(xs, y)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 1 if interlaced else 0))
    if color_type == 3:
        out += chunk(b"PLTE", bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255]))
        out += chunk(b"tRNS", b"\0")
    return out + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def png_seeds(out):
    layouts = [
        ("gray1", 0, 1, False, lambda x, y: [(x + y) % 2]),
        ("gray8_interlaced", 0, 8, True, lambda x, y: [x * 9 + y]),
        ("gray_alpha", 4, 8, False, lambda x, y: [x, 200]),
        ("palette_trns", 3, 2, True, lambda x, y: [(x + y) % 4]),
        ("rgb8", 2, 8, False, lambda x, y: [x * 20, y * 20, 7]),
        ("rgb16_interlaced", 2, 16, True, lambda x, y: [x * 999, y * 999, 65535]),
        ("rgba_interlaced", 6, 8, True, lambda x, y: [y, 3, x, 128]),
    ]
    for name, color_type, depth, interlaced, sample in layouts:
        write(out, "png_decode_fuzz", name + ".png", png(11, 9, color_type, depth, interlaced, sample))


def sqlite_seeds(out, scratch):
    """Databases with a table "t" of every declared type the dataset maps, and constraints."""
    tables = {
        "types": 'CREATE TABLE t (id INTEGER PRIMARY KEY, n INT, s SMALLINT, b BIGINT, r REAL, m MONEY, '
                 'd DECIMAL(10,2), f BOOLEAN, dt DATE, tm TIME, ts DATETIME, c VARCHAR(10), w NVARCHAR(5), '
                 'memo CLOB, blob BLOB, none)',
        "checks": 'CREATE TABLE t (a TEXT NOT NULL, b INT CONSTRAINT "positive b" CHECK (b > 0), '
                  'c VARCHAR(4) UNIQUE)',
        "quoted": 'CREATE TABLE t ("odd ""name""" TEXT(3), [br] INTEGER, `bt` REAL, CHECK (length("odd ""name""") < 3))',
    }
    rows = [
        (1, 7, 70000, 2 ** 40, 1.5, "12.50", "3.14", 1, "2024-02-29", "13:45:00", "2024-02-29T13:45:00", "abc",
         "w\u00e9", "long text", b"\x00\x01", None),
        (2, None, None, None, None, None, None, None, "not a date", "25:99", "", "x" * 20, "\u20ac", None, None, 3),
    ]
    for name, ddl in tables.items():
        path = os.path.join(scratch, name + ".db")
        db = sqlite3.connect(path)
        db.execute("PRAGMA page_size = 512")
        db.execute(ddl)
        if name == "types":
            db.executemany("INSERT INTO t VALUES (%s)" % ",".join("?" * 16), rows)
        elif name == "checks":
            db.execute("INSERT INTO t VALUES ('a', 1, 'c')")
        else:
            db.execute("INSERT INTO t VALUES ('ab', 1, 2.5)")
        db.commit()
        db.execute("VACUUM")
        db.close()
        copy(out, "sqlite_dataset_fuzz", path)


def workbook_seeds(out, scratch):
    biff = os.path.join(DATA, "biff")
    for name in ("xlwt_types.xls", "gnumeric_kinds.xls", "libreoffice_kinds.xls", "xlwt_kinds.xls"):
        copy(out, "biff_compound_fuzz", os.path.join(biff, name))
        copy(out, "compound_file_fuzz", os.path.join(biff, name))
    copy(out, "biff5_compound_fuzz", os.path.join(biff, "gnumeric_kinds_biff5.xls"))
    copy(out, "compound_file_fuzz", os.path.join(DATA, "cfb", "xlwt_book.xls"))
    try:
        import xlwt  # noqa: F401 (python3-xlwt)
        book = xlwt.Workbook()
        sheet = book.add_sheet("S")
        for r, row in enumerate([["Item", "Price"], ["Tea", 3.2], ["Cake", 2.5]]):
            for c, v in enumerate(row):
                sheet.write(r, c, v)
        path = os.path.join(scratch, "xlwt_small.xls")
        book.save(path)
        copy(out, "biff_compound_fuzz", path)
    except ImportError:
        print("python3-xlwt missing: no fresh xlwt workbook", file=sys.stderr)
    if shutil.which("ssconvert"):
        # BIFF5 as Gnumeric writes it, from the text of kinds.csv and from xlwt's typed workbook.
        for source in ("kinds.csv", "xlwt_types.xls"):
            made = os.path.join(scratch, "gnumeric_biff5_" + os.path.splitext(source)[0] + ".xls")
            subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", os.path.join(biff, source), made],
                           check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if os.path.exists(made):
                copy(out, "biff5_compound_fuzz", made)
    else:
        print("Gnumeric (ssconvert) missing: no fresh BIFF5 workbooks", file=sys.stderr)
    if shutil.which("soffice"):
        # LibreOffice Calc's HTML of a workbook, as it offers a table to browsers.
        made = os.path.join(scratch, "soffice")
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(scratch, "profile"), "--headless",
                        "--convert-to", "html:HTML (StarCalc)", "--outdir", made, os.path.join(biff, "xlwt_types.xls")],
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name in os.listdir(made) if os.path.isdir(made) else []:
            for target in ("html_fuzz", "html_clipboard_fuzz"):
                copy(out, target, os.path.join(made, name))
    else:
        print("LibreOffice (soffice) missing: no HTML from it", file=sys.stderr)


def html_seeds(out):
    html = os.path.join(DATA, "html", "calc_kinds.html")
    for target in ("html_fuzz", "html_clipboard_fuzz"):
        copy(out, target, html)
    doc = "<html><body><!--StartFragment--><table><tr><td colspan=2>a</td></tr><tr><td>1</td><td>2</td></tr></table><!--EndFragment--></body></html>"
    header = "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\nStartFragment:%010d\r\nEndFragment:%010d\r\n"
    size = len(header % (0, 0, 0, 0))
    block = header % (size, size + len(doc), size + doc.index("<table"), size + doc.index("<!--End")) + doc
    # The clipboard target reads its first byte's choice from the input's end: 0 is "as it came".
    write(out, "html_clipboard_fuzz", "clipboard_block.bin", block.encode() + b"\0")
    write(out, "html_fuzz", "clipboard_block.html", block)


def desktop_seeds(out):
    """What other programs put on the desktop's clipboard, each behind the target it came under.

    The target reads its choices from the input's end: the last byte picks the table (odd), the
    one before it the target, the one before that the direction (odd: from another program)."""
    targets = ["text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "text/rtf", "text/html",
               "text/uri-list"]
    samples = {
        "UTF8_STRING": "caf\u00e9\tna\u00efve\r\n1\t2\r\n".encode(),
        "STRING": b"caf\xe9\t1\n",
        "text/rtf": b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx1000 a\\cell\\row}\0garbage",
        "text/html": b"\xef\xbb\xbf<html><body><table><tr><td>a</td></tr></table></body></html>",
        "text/uri-list": b"# comment\r\nfile:///tmp/a%20b.txt\r\nfile://localhost/tmp/caf%C3%A9\r\nhttp://x/\r\n",
    }
    for name, data in samples.items():
        trailer = bytes([1, targets.index(name), 1])
        write(out, "desktop_formats_fuzz", name.replace("/", "_") + ".bin", data + trailer)
    utf16_html = "\ufeff<table><tr><td>w</td></tr></table>".encode("utf-16-le")
    write(out, "desktop_formats_fuzz", "html_utf16.bin", utf16_html + bytes([1, targets.index("text/html"), 1]))


def kuvclip_seeds(out, kuvclip, scratch):
    write(out, "kuvclip_json_fuzz", "readme_table.json",
          '{"columns": [{"title": "Item", "width": 120, "alignment": "left"}, {"title": "Price"}],\n'
          ' "rows": [["Tea", {"money": "3.20"}], ["Cake", {"money": "2.50"}]]}\n')
    write(out, "kuvclip_json_fuzz", "every_type.json",
          '[["s", 1, 1.5, true, null, {"date": "2024-02-29T13:45:00.250"}, {"money": "-0.0001"},'
          ' {"double": 3}, {"single": 1.5}, {"smallint": 7}, {"byte": 7}, {"error": 2015},'
          ' {"string": "\\u00e9\\ud83d\\ude00"}, {"boolean": false}, {"integer": 1}, {"empty": null},'
          ' {"null": null}]]\n')
    for i, text in enumerate(["2024-02-29", "2024-02-29T13:45:00.250", "1899-12-30T00:00", "12.50", "-0.0001",
                              "922337203685477.5807", "1e308", "-4.9e-324", "NaN", "-Infinity", "money", "date"]):
        write(out, "kuvclip_cell_text_fuzz", "text%d" % i, text)
    write(out, "kuvclip_text_file_fuzz", "bom.txt", "\ufeffName\tPrice\r\nTea\t3.20\r\n".encode())
    write(out, "kuvclip_text_file_fuzz", "letters.txt", "caf\u00e9\t\u20ac\t\U0001F600\n".encode())
    # "Unicode text" as spreadsheet programs save it: UTF-16 after its byte order mark, both orders.
    table = "Name\tPrice\r\nCaf\u00e9\t\u20ac3.20\r\n\U0001F600\t1\r\n"
    write(out, "kuvclip_text_file_fuzz", "utf16le.txt", b"\xff\xfe" + table.encode("utf-16-le"))
    write(out, "kuvclip_text_file_fuzz", "utf16be.txt", b"\xfe\xff" + table.encode("utf-16-be"))
    with open(os.path.join(DATA, "biff", "kinds.csv"), "rb") as f:
        write(out, "kuvclip_text_file_fuzz", "kinds.csv", f.read())
        f.seek(0)
        write(out, "text_parser_fuzz", "kinds.csv", f.read())
    if not kuvclip:
        return
    for name in ("xlwt_types.xls", "libreoffice_kinds.xls", "gnumeric_kinds.xls"):
        for kind, target in (("json", "kuvclip_json_fuzz"), ("kuvcells", "cells_format_fuzz")):
            made = os.path.join(scratch, os.path.splitext(name)[0] + "." + kind)
            result = subprocess.run([kuvclip, "convert", os.path.join(DATA, "biff", name), made],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if result.returncode == 0:
                copy(out, target, made)
            else:
                print("kuvclip could not convert %s: %s" % (name, result.stderr.decode().strip()), file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", nargs="?", default=os.path.join(HERE, "seeds"))
    parser.add_argument("--kuvclip", help="a built kuvclip, for JSON and cells files of the workbooks")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        png_seeds(args.out)
        sqlite_seeds(args.out, scratch)
        workbook_seeds(args.out, scratch)
        html_seeds(args.out)
        desktop_seeds(args.out)
        kuvclip_seeds(args.out, args.kuvclip, scratch)
    for target in sorted(os.listdir(args.out)):
        print("%-26s %d seeds" % (target, len(os.listdir(os.path.join(args.out, target)))))


if __name__ == "__main__":
    main()
