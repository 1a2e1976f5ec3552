#!/usr/bin/python3
"""Times `kuvclip convert` as whole processes against peer programs doing the same job, in one
run, and prints processor times, ratios and peak memory.

  workbook to text   kuvclip convert book.xls out.txt   vs  an xlrd script (workbook to text)
  text to workbook   kuvclip convert table.tsv out.xls  vs  an xlwt script (text to workbook)
                                                        and ssconvert (Gnumeric)
  at scale           1,000,000 x 10 text to .kuvcells and to .txt: cells per second and peak
                     memory against the input and output files' sizes

Each pair runs in turn (A B A B ...) after one warm-up of each, and the ratio is taken pair by
pair, so that a change in the machine's speed during the run counts less; the median ratio is
reported. Times are processor times (user + system) of the finished process, and peak memory
is its largest resident set (the figure /usr/bin/time -v reports), both from wait4.

Targets: kuvclip at least 20 x faster than the xlrd and the xlwt script; at scale, at least
10 M cells/s and peak memory at most 1.5 x (input + output). Page faults are printed beside the
times: on virtual machines each costs microseconds, and unlike times they do not depend on load.

Usage: /usr/bin/python3 bench/kuvclip_runs.py [--kuvclip PATH] [--runs N] [--big-runs N]
                                              [--rows N] [--big-rows N] [--no-big]
Build kuvclip first (Release):
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKUV_TESTS=OFF
  cmake --build build-bench --target kuvclip
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PY = "/usr/bin/python3"
COLS = 10

# The peers' scripts: what a user of those libraries would write for the same job.
XLRD_TO_TEXT = r"""
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
def text(v):
    if isinstance(v, float):
        return repr(int(v)) if v.is_integer() and abs(v) < 1e15 else repr(v)
    return v
with open(sys.argv[2], "w", encoding="utf-8", newline="") as out:
    for r in range(sheet.nrows):
        out.write("\t".join(text(v) for v in sheet.row_values(r)) + "\r\n")
"""

XLWT_FROM_TEXT = r"""
import sys, xlwt
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Sheet1")
with open(sys.argv[1], encoding="utf-8") as f:
    for r, line in enumerate(f):
        row = sheet.row(r)
        for c, v in enumerate(line.rstrip("\r\n").split("\t")):
            if v:
                row.set_cell_text(c, v)
        if r % 1000 == 999:
            sheet.flush_row_data()
book.save(sys.argv[2])
"""

# A workbook with typed numbers and short texts, for reading (written once, not timed).
XLWT_TYPED_BOOK = r"""
import sys, xlwt
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Sheet1")
with open(sys.argv[1], encoding="utf-8") as f:
    for r, line in enumerate(f):
        row = sheet.row(r)
        for c, v in enumerate(line.rstrip("\n").split("\t")):
            if c % 2 == 0:
                row.set_cell_number(c, float(v))
            else:
                row.set_cell_text(c, v)
        if r % 1000 == 999:
            sheet.flush_row_data()
book.save(sys.argv[2])
"""

WORDS = ["apple", "pear", "plum", "kiwi", "fig", "lime", "date", "melon", "grape", "berry"]


def make_table(path, rows):
    """rows x 10 fields: integers and two-decimal numbers in even columns, short words in odd."""
    rnd = random.Random(16)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for r in range(rows):
            fields = []
            for c in range(COLS):
                if c % 4 == 0:
                    fields.append("%.2f" % rnd.uniform(-1e5, 1e5))
                elif c % 2 == 0:
                    fields.append(str(rnd.randrange(-100000, 100000)))
                else:
                    fields.append(WORDS[rnd.randrange(len(WORDS))] + str(r % 97))
            f.write("\t".join(fields) + "\n")


class Run:
    def __init__(self, cpu, wall, rss_kb, faults, status):
        self.cpu, self.wall, self.rss_kb, self.faults, self.status = cpu, wall, rss_kb, faults, status


def run(argv):
    """One whole process: processor time, wall time, peak resident set and page faults, from
    wait4."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode("utf-8", "replace")
    proc.stderr.close()
    if proc.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (" ".join(argv), proc.returncode, err.strip()))
    return Run(usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss,
               usage.ru_minflt + usage.ru_majflt, proc.returncode)


def median(values):
    return statistics.median(values)


def pair(name, ours, peer, runs):
    """Runs ours and peer in turn; returns their runs and the pairwise ratios peer/ours."""
    run(ours)
    run(peer)
    a, b = [], []
    for _ in range(runs):
        a.append(run(ours))
        b.append(run(peer))
    ratios = [y.cpu / x.cpu for x, y in zip(a, b)]
    return a, b, ratios


def spread(values, fmt):
    return (fmt + " (" + fmt + " .. " + fmt + ")") % (median(values), min(values), max(values))


def report_pair(label, peer_name, a, b, ratios, target):
    print("%-18s kuvclip cpu %s s, peak %5.1f MB, %d faults | %-8s cpu %s s, peak %5.1f MB | "
          "%s / kuvclip: %s%s"
          % (label, spread([x.cpu for x in a], "%.3f"), median([x.rss_kb for x in a]) / 1024,
             median([x.faults for x in a]),
             peer_name, spread([x.cpu for x in b], "%.2f"), median([x.rss_kb for x in b]) / 1024,
             peer_name, spread(ratios, "%.1f"),
             "  (target >= %d)" % target if target else ""))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--kuvclip", default=os.path.join(here, "..", "build-bench", "apps", "kuvclip",
                                                      "kuvclip"))
    ap.add_argument("--runs", type=int, default=5, help="counted pairs for the 65,000-row runs")
    ap.add_argument("--rows", type=int, default=65000)
    ap.add_argument("--big-rows", type=int, default=1000000)
    ap.add_argument("--big-runs", type=int, default=3)
    ap.add_argument("--no-big", action="store_true", help="skip the 1,000,000-row runs")
    args = ap.parse_args()
    kuvclip = os.path.abspath(args.kuvclip)
    if not os.access(kuvclip, os.X_OK):
        raise SystemExit("no kuvclip at %s (build it first, see the usage)" % kuvclip)
    env_check = subprocess.run([PY, "-c", "import xlrd, xlwt"], capture_output=True)
    if env_check.returncode != 0:
        raise SystemExit("python3-xlrd and python3-xlwt are needed")

    with tempfile.TemporaryDirectory(prefix="kuvclip-runs-") as tmp:
        p = lambda name: os.path.join(tmp, name)
        for name, text in (("to_text.py", XLRD_TO_TEXT), ("from_text.py", XLWT_FROM_TEXT),
                           ("typed.py", XLWT_TYPED_BOOK)):
            with open(p(name), "w") as f:
                f.write(text)
        make_table(p("table.tsv"), args.rows)
        subprocess.run([PY, p("typed.py"), p("table.tsv"), p("book.xls")], check=True)
        print("%d x %d table: %.1f MB of text, a %.1f MB workbook (numbers and short texts); "
              "%d pairs after a warm-up, medians (min .. max)"
              % (args.rows, COLS, os.path.getsize(p("table.tsv")) / 1e6,
                 os.path.getsize(p("book.xls")) / 1e6, args.runs))

        a, b, r = pair("read", [kuvclip, "convert", p("book.xls"), p("ours.txt")],
                       [PY, p("to_text.py"), p("book.xls"), p("peer.txt")], args.runs)
        report_pair("workbook to text", "xlrd", a, b, r, 20)
        a, b, r = pair("write", [kuvclip, "convert", p("table.tsv"), p("ours.xls")],
                       [PY, p("from_text.py"), p("table.tsv"), p("peer.xls")], args.runs)
        report_pair("text to workbook", "xlwt", a, b, r, 20)
        ssconvert = shutil.which("ssconvert")
        if ssconvert:
            a, b, r = pair("write", [kuvclip, "convert", p("table.tsv"), p("ours.xls")],
                           [ssconvert, "--export-type=Gnumeric_Excel:excel_biff8", p("table.tsv"),
                            p("gnumeric.xls")], args.runs)
            report_pair("text to workbook", "ssconvert", a, b, r, 0)
        else:
            print("text to workbook   ssconvert: not installed (apt-get install gnumeric)")

        if args.no_big:
            return 0
        os.remove(p("table.tsv"))
        make_table(p("big.tsv"), args.big_rows)
        in_size = os.path.getsize(p("big.tsv"))
        cells = args.big_rows * COLS
        print("%d x %d table: %.1f MB of text; %d runs after a warm-up, medians (min .. max)"
              % (args.big_rows, COLS, in_size / 1e6, args.big_runs))
        for out_name in ("big.kuvcells", "big.txt"):
            argv = [kuvclip, "convert", p("big.tsv"), p(out_name)]
            run(argv)
            runs = [run(argv) for _ in range(args.big_runs)]
            out_size = os.path.getsize(p(out_name))
            budget = 1.5 * (in_size + out_size)
            rate = [cells / x.cpu / 1e6 for x in runs]
            wall_rate = [cells / x.wall / 1e6 for x in runs]
            peak = [x.rss_kb * 1024 for x in runs]
            print("text to %-9s %s M cells/s of processor time (target >= 10), %s M cells/s of "
                  "wall time, %d faults; peak %s MB for %.0f MB in + %.0f MB out: %.2f of "
                  "1.5 x (in + out) (target <= 1)"
                  % (out_name.split(".")[1], spread(rate, "%.2f"), spread(wall_rate, "%.2f"),
                     median([x.faults for x in runs]), spread([x / 1e6 for x in peak], "%.0f"),
                     in_size / 1e6, out_size / 1e6, median(peak) / budget))
            os.remove(p(out_name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
