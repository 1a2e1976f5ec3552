#!/usr/bin/python3
"""Counts how many cells of a set of workbooks travel right between kuvclip and LibreOffice
Calc over the X11 clipboard, both ways, against what xlrd reads from each workbook.

  calc_corpus.py KUVCLIP WORKBOOK.xls...

Starts its own Xvfb display and Calc (with a private profile), and for each workbook:
  Calc -> package: Calc opens the workbook, copies the used range of its first sheet, and
                   `kuvclip paste out.json` writes what the package pasted;
  package -> Calc: `kuvclip copy WORKBOOK.xls`, then Calc pastes into a new sheet.
A cell is right when its value and its kind (text, number, money, date, truth value, error)
are xlrd's: money is a number whose format shows a currency sign; on Calc's side dates and
money are told by the flags of the cell's number format. Prints each wrong cell and the
totals. Needs xvfb, libreoffice-calc, python3-uno and python3-xlrd.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import xlrd

ERRORS = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?", 0x24: "#NUM!",
          0x2A: "#N/A"}
DATE, TIME, CURRENCY, LOGICAL = 2, 4, 8, 1024


def is_money_format(fmt):
    shown = re.sub(r'\[\$-[0-9A-Fa-f]+\]', '', fmt.split(";")[0])
    return bool(re.search(r'[$\u20ac\u00a3\u00a5]|\[\$[^\]-]+', shown)) and bool(re.search(r'[0#?]', shown))


def expected_cells(path):
    """{(row, col): (kind, value)} of the first sheet as xlrd reads it."""
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    cells = {}
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            if cell.ctype == xlrd.XL_CELL_TEXT:
                if cell.value == "":
                    continue
                cells[(r, c)] = ("text", cell.value)
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                cells[(r, c)] = ("money" if is_money_format(fmt) else "number", cell.value)
            elif cell.ctype == xlrd.XL_CELL_DATE:
                value = cell.value
                if book.datemode == 1 and not (0 <= value < 1):
                    value += 1462
                cells[(r, c)] = ("date", value)
            elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                cells[(r, c)] = ("bool", bool(cell.value))
            elif cell.ctype == xlrd.XL_CELL_ERROR:
                cells[(r, c)] = ("error", ERRORS.get(cell.value, "#?"))
    return cells, sheet.nrows, sheet.ncols


def serial(text):
    """A date of kuvclip's JSON ("2024-02-29", "2024-02-29T13:45:00.250") as a day serial."""
    import datetime
    m = re.match(r'(-?\d+)-(\d\d)-(\d\d)(?:T(\d\d):(\d\d):(\d\d)(?:\.(\d+))?)?$', text)
    if not m:
        return None
    y, mo, d = int(m.group(1)), int(m.group(2)), int(m.group(3))
    days = (datetime.date(y, mo, d) - datetime.date(1899, 12, 30)).days
    secs = 0.0
    if m.group(4):
        secs = int(m.group(4)) * 3600 + int(m.group(5)) * 60 + int(m.group(6))
        if m.group(7):
            secs += float("0." + m.group(7))
    return days + secs / 86400 if days >= 0 else days - secs / 86400


def close(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b)) or abs(a - b) < 1e-7


def json_cell_right(want, got):
    kind, value = want
    if kind == "text":
        return got == value
    if kind == "error":
        return got == value
    if kind == "bool":
        return got is value
    if kind == "number":
        return isinstance(got, (int, float)) and not isinstance(got, bool) and close(got, value)
    if isinstance(got, dict) and len(got) == 1:
        (t, v), = got.items()
        if kind == "money" and t == "money":
            return close(float(v), value)
        if kind == "date" and t == "date":
            s = serial(v)
            return s is not None and close(s, value)
    return False


def calc_cell_right(want, got):
    if got is None:
        return False
    kind, value = want
    ctype, text, number, flags = got
    if kind in ("text", "error"):
        return ctype == "TEXT" and text == value or (kind == "error" and text == value)
    if kind == "bool":
        return ctype in ("VALUE", "FORMULA") and close(number, 1.0 if value else 0.0)
    if ctype not in ("VALUE", "FORMULA") or not close(number, value):
        return False
    if kind == "date":
        return bool(flags & (DATE | TIME))
    if kind == "money":
        return bool(flags & CURRENCY)
    return not (flags & (DATE | TIME | CURRENCY))


CALC_SCRIPT = r'''
import sys, time, uno
from com.sun.star.beans import PropertyValue
port, command, arg = sys.argv[1], sys.argv[2], sys.argv[3]
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
deadline = time.time() + 240
while True:
    try:
        ctx = resolver.resolve("uno:socket,host=127.0.0.1,port=%s;urp;StarOffice.ComponentContext" % port)
        break
    except Exception:
        if time.time() > deadline:
            raise
        time.sleep(0.5)
desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
helper = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
def prop(n, v):
    p = PropertyValue(); p.Name = n; p.Value = v; return p
if command == "quit":
    e = desktop.getComponents().createEnumeration()
    while e.hasMoreElements():
        e.nextElement().setModified(False)
    try:
        desktop.terminate()
    except Exception:
        pass
    sys.exit(0)
if command == "copy":
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(arg), "_blank", 0, (prop("Hidden", False),))
    sheet = doc.Sheets.getByIndex(0)
    cur = sheet.createCursor(); cur.gotoEndOfUsedArea(False)
    end = cur.getRangeAddress()
    doc.getCurrentController().select(sheet.getCellRangeByPosition(0, 0, end.EndColumn, end.EndRow))
    helper.executeDispatch(doc.getCurrentController().getFrame(), ".uno:Copy", "", 0, ())
    print("copied")
else:
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", False),))
    sheet = doc.Sheets.getByIndex(0)
    doc.getCurrentController().select(sheet.getCellRangeByName("A1"))
    helper.executeDispatch(doc.getCurrentController().getFrame(), ".uno:Paste", "", 0, ())
    formats = doc.getNumberFormats()
    cur = sheet.createCursor(); cur.gotoEndOfUsedArea(False)
    end = cur.getRangeAddress()
    out = []
    for r in range(end.EndRow + 1):
        for c in range(end.EndColumn + 1):
            cell = sheet.getCellByPosition(c, r)
            t = cell.getType().value
            if t == "EMPTY":
                continue
            out.append([r, c, t, cell.getString(), cell.getValue(), formats.getByKey(cell.NumberFormat).Type])
    import json
    print(json.dumps(out))
doc.setModified(False)
'''


def main():
    kuvclip, books = sys.argv[1], sys.argv[2:]
    tmp = tempfile.mkdtemp(prefix="calc_corpus")
    script = os.path.join(tmp, "calc.py")
    with open(script, "w") as f:
        f.write(CALC_SCRIPT)
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-noreset", "-nolisten", "tcp"], pass_fds=(w,),
                            stderr=subprocess.DEVNULL)
    os.close(w)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        display += chunk
    env = dict(os.environ, DISPLAY=":" + display.decode().strip())
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    calc = subprocess.Popen(["soffice", "--calc", "--norestore", "--nologo", "--nodefault",
                             "--accept=socket,host=127.0.0.1,port=%d;urp;" % port,
                             "-env:UserInstallation=file://" + os.path.join(tmp, "profile")], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    served = []

    def bridge(command, arg=""):
        for _ in range(3):
            p = subprocess.run(["/usr/bin/python3", script, str(port), command, arg], env=env,
                               capture_output=True, text=True)
            if p.returncode >= 0:
                return p
        return p

    totals = {"in": [0, 0], "out": [0, 0]}
    try:
        for book in books:
            want, nrows, ncols = expected_cells(book)
            # Calc -> package.
            got = {}
            p = bridge("copy", os.path.abspath(book))
            out = os.path.join(tmp, "out.json")
            if os.path.exists(out):
                os.remove(out)
            k = subprocess.run([kuvclip, "--codepage", "65001", "paste", out], env=env, capture_output=True, text=True)
            if k.returncode == 0:
                rows = json.load(open(out, encoding="utf-8"))["rows"]
                for r, row in enumerate(rows):
                    for c, v in enumerate(row):
                        got[(r, c)] = v
            else:
                print("%s: kuvclip paste: %s" % (book, k.stderr.strip()))
            right = 0
            for key, w_ in sorted(want.items()):
                if json_cell_right(w_, got.get(key)):
                    right += 1
                else:
                    print("%s in  %s: want %r, got %r" % (os.path.basename(book), key, w_, got.get(key)))
            totals["in"][0] += right
            totals["in"][1] += len(want)
            # package -> Calc.
            k = subprocess.run([kuvclip, "--codepage", "65001", "--trace", "copy", book], env=env,
                               capture_output=True, text=True)
            m = re.search(r"in the background as process (\d+)", k.stderr)
            if m:
                served.append(int(m.group(1)))
            else:
                print("%s: kuvclip copy: %s" % (book, k.stderr.strip()))
            p = bridge("paste")
            cells = {}
            try:
                for r, c, t, text, value, flags in json.loads(p.stdout.strip().splitlines()[-1]):
                    cells[(r, c)] = (t, text, value, flags)
            except (ValueError, IndexError):
                print("%s: Calc paste: %s" % (book, p.stderr.strip()[-400:]))
            right = 0
            for key, w_ in sorted(want.items()):
                if calc_cell_right(w_, cells.get(key)):
                    right += 1
                else:
                    print("%s out %s: want %r, got %r" % (os.path.basename(book), key, w_, cells.get(key)))
            totals["out"][0] += right
            totals["out"][1] += len(want)
            print("%s: in %d, out %d of %d cells right" % (os.path.basename(book), totals["in"][0], totals["out"][0],
                                                           totals["in"][1]), flush=True)
    finally:
        bridge("quit")
        for pid in served:
            try:
                os.kill(pid, 15)
            except OSError:
                pass
        try:
            calc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            calc.kill()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(tmp, ignore_errors=True)
    print("Calc -> package: %d of %d cells right" % tuple(totals["in"]))
    print("package -> Calc: %d of %d cells right" % tuple(totals["out"]))


main()
