"""Drives LibreOffice Calc (started on an X display with --accept) through its Python bridge,
for the desktop clipboard tests.

  calc_clipboard.py PORT copy      a new sheet with a small typed range, copied with .uno:Copy
  calc_clipboard.py PORT kinds     a new sheet with a date, money, a truth value, an error and a
                                   cell of two lines under titles, copied with .uno:Copy
  calc_clipboard.py PORT paste     .uno:Paste into a new sheet at A1; prints the cells read back
  calc_clipboard.py PORT quit      ends Calc

Cells are printed one per line: address, type (VALUE, TEXT, FORMULA, EMPTY), the cell's string,
its value, and the type flags of its number format (com.sun.star.util.NumberFormat).
"""
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def connect(port):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    url = "uno:socket,host=127.0.0.1,port=%s;urp;StarOffice.ComponentContext" % port
    # A fresh profile on a busy machine can take minutes to come up.
    deadline = time.time() + 180
    while True:
        try:
            return resolver.resolve(url)
        except Exception as e:  # Calc is still starting
            if time.time() > deadline:
                raise SystemExit("cannot reach LibreOffice on port %s: %s" % (port, e))
            time.sleep(0.5)


def new_sheet(desktop):
    hidden = PropertyValue()
    hidden.Name = "Hidden"
    hidden.Value = False
    return desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))


def dispatch(ctx, doc, command):
    helper = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
    helper.executeDispatch(doc.getCurrentController().getFrame(), command, "", 0, ())


def main():
    port, command = sys.argv[1], sys.argv[2]
    ctx = connect(port)
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    if command == "quit":
        # Unsaved sheets would make Calc ask before it ends.
        components = desktop.getComponents().createEnumeration()
        while components.hasMoreElements():
            components.nextElement().setModified(False)
        try:
            desktop.terminate()
        except Exception:  # the bridge goes away with Calc
            pass
        return
    doc = new_sheet(desktop)
    sheet = doc.Sheets.getByIndex(0)
    controller = doc.getCurrentController()
    if command == "copy":
        rows = [("Item", "Price", "Count"), ("Green tea", 4.25, 12), ("Caf\u00e9", 18.9, -3)]
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                cell = sheet.getCellByPosition(c, r)
                if isinstance(value, str):
                    cell.setString(value)
                else:
                    cell.setValue(value)
        controller.select(sheet.getCellRangeByName("A1:C3"))
        dispatch(ctx, doc, ".uno:Copy")
        print("copied")
    elif command == "kinds":
        formats = doc.getNumberFormats()
        locale = uno.createUnoStruct("com.sun.star.lang.Locale")
        locale.Language, locale.Country = "en", "US"

        def format_key(code):
            key = formats.queryKey(code, locale, False)
            return key if key >= 0 else formats.addNew(code, locale)

        titles = ("Date", "Money", "Flag", "Error", "Lines")
        for c, title in enumerate(titles):
            sheet.getCellByPosition(c, 0).setString(title)
        date = sheet.getCellByPosition(0, 1)
        date.setValue(46027)
        date.NumberFormat = format_key("YYYY-MM-DD")
        money = sheet.getCellByPosition(1, 1)
        money.setValue(4.2)
        money.NumberFormat = format_key("[$\u20ac-407] #,##0.00")
        sheet.getCellByPosition(2, 1).setFormula("=1=1")
        sheet.getCellByPosition(3, 1).setFormula("=1/0")
        sheet.getCellByPosition(4, 1).setString("first\nsecond")
        controller.select(sheet.getCellRangeByName("A1:E2"))
        dispatch(ctx, doc, ".uno:Copy")
        print("copied")
    elif command == "paste":
        controller.select(sheet.getCellRangeByName("A1"))
        dispatch(ctx, doc, ".uno:Paste")
        formats = doc.getNumberFormats()
        used = sheet.createCursor()
        used.gotoEndOfUsedArea(False)
        end = used.getRangeAddress()
        for r in range(end.EndRow + 1):
            for c in range(end.EndColumn + 1):
                cell = sheet.getCellByPosition(c, r)
                flags = formats.getByKey(cell.NumberFormat).Type
                print("%s\t%s\t%s\t%r\t%d" % (cell.AbsoluteName.split(".")[-1].replace("$", ""),
                                              cell.getType().value, cell.getString(), cell.getValue(), flags))
    else:
        raise SystemExit("unknown command " + command)


main()
