#!/usr/bin/python3
"""Reads RTF documents with a real reader and prints the tables it saw.

Usage: rtf_tables.py writer PROFILE_DIR OUT_DIR FILE.rtf...
       rtf_tables.py unrtf FILE.rtf...

"writer" converts every file to HTML with LibreOffice Writer in one headless run (its own
profile), "unrtf" with unrtf --html. For each file the output is a line "== NAME", then one
line per table row: the texts of its cells separated by tabs, each with backslash, tab and
line breaks escaped as \\\\, \\t and \\n (a paragraph or line break inside a cell is \\n).
"""
import html.parser
import os
import re
import subprocess
import sys


class Tables(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.cell = None
        self.paragraphs = 0

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ""
            self.paragraphs = 0
        elif self.cell is not None and tag == "br":
            self.cell += "\n"
        elif self.cell is not None and tag == "p":
            if self.paragraphs:
                self.cell += "\n"
            self.paragraphs += 1

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        # White space in HTML source is one blank; breaks come from <br> and <p> only.
        if self.cell is not None:
            self.cell += re.sub(r"[ \t\r\n]+", " ", data)


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r\n", "\n").replace("\n", "\\n")


def print_tables(name, html_text):
    parser = Tables()
    parser.feed(html_text)
    print("== " + name)
    for row in parser.rows:
        print("\t".join(escape("\n".join(line.strip() for line in cell.split("\n")).strip("\n"))
                         for cell in row))


def main(argv):
    if len(argv) >= 4 and argv[1] == "writer":
        profile, out, files = argv[2], argv[3], argv[4:]
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + os.path.abspath(profile),
                        "--convert-to", "html:HTML (StarWriter)", "--outdir", out] + files,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for f in files:
            stem = os.path.splitext(os.path.basename(f))[0]
            with open(os.path.join(out, stem + ".html"), encoding="utf-8", errors="replace") as h:
                print_tables(stem, h.read())
        return 0
    if len(argv) >= 3 and argv[1] == "unrtf":
        for f in argv[2:]:
            result = subprocess.run(["unrtf", "--html", f], check=True, capture_output=True)
            stem = os.path.splitext(os.path.basename(f))[0]
            print_tables(stem, result.stdout.decode("utf-8", errors="replace"))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
