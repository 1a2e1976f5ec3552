#!/usr/bin/python3
"""Compares the figures bench/ratios.sh printed with those of the last accepted run.

Usage: ratios_compare.py SUMMARY ACCEPTED [--accept]

Reads the summary lines, picks each tracked figure out of them (a ratio, a speed, a memory
figure) and prints every line again with, beside each figure, how far it is from the accepted
one, flagging a figure more than 25 % worse. With --accept the figures of this run become the
accepted ones (ACCEPTED is written over). The accepted file holds one figure a line:
name <TAB> value <TAB> "higher" or "lower" (which way is better).
"""
import re
import sys

WORSE_LIMIT = 0.25

# (pattern, name template, better): the first group is the figure; names use later groups.
PATTERNS = [
    (r"^(\S+)\s+runs at ([0-9.]+) of (\S+?)'s speed", "{0} against {2}", "higher", 1),
    (r"^(BM_\w+): ([0-9.]+)([kMG]?) cells/s", "{0} cells/s", "higher", 1),
    (r"^compound file 20 MB write\+read: ([0-9.]+) x a plain copy", "compound file x plain copy",
     "lower", 0),
    (r"^write: .* ratio\s+([0-9.]+)", "BIFF8 write x xlwt", "higher", 0),
    (r"^read: .* ratio\s+([0-9.]+)", "BIFF8 read x xlrd", "higher", 0),
    (r"^reader peak heap .*: ([0-9.]+) of", "BIFF8 reader peak heap ratio", "lower", 0),
    (r"^workbook stream only: write .*\(([0-9.]+) x xlwt\)", "BIFF8 stream write x xlwt",
     "higher", 0),
    (r"^workbook stream only: .*read .*\(([0-9.]+) x xlrd\)", "BIFF8 stream read x xlrd",
     "higher", 0),
    (r"^(.*?) takes ([0-9.]+) x the sqlite3 shell", "{0} x sqlite3 shell", "lower", 1),
    (r"^(Peak memory added by the paste).*: ([0-9]+) KB", "{0} KB", "lower", 1),
    (r"^(Open \+ last \+ paste 10 rows) on .* takes ([0-9.]+) x the time on", "{0} x 1,000 rows",
     "lower", 1),
    (r"^Peak memory: ([0-9]+) KB more on 1,000,000 rows", "large table extra peak memory KB",
     "lower", 0),
]
SCALE = {"": 1.0, "k": 1e3, "M": 1e6, "G": 1e9}


def figures(line):
    """The (name, value, better) figures one summary line holds."""
    found = []
    for pattern, name, better, value_group in PATTERNS:
        m = re.search(pattern, line)
        if not m:
            continue
        groups = m.groups()
        value = float(groups[value_group])
        if name.endswith("cells/s") and len(groups) > 2:
            value *= SCALE[groups[2]]
        found.append((name.format(*groups), value, better))
    return found


def read_accepted(path):
    accepted = {}
    try:
        with open(path) as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 3 and not line.startswith("#"):
                    accepted[parts[0]] = (float(parts[1]), parts[2])
    except FileNotFoundError:
        pass
    return accepted


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    summary, accepted_path = sys.argv[1], sys.argv[2]
    accept = "--accept" in sys.argv[3:]
    accepted = read_accepted(accepted_path)
    current = []
    worse = 0
    with open(summary) as f:
        for line in f:
            line = line.rstrip("\n")
            print(line)
            for name, value, better in figures(line):
                current.append((name, value, better))
                if name not in accepted:
                    print("    %s: no accepted figure yet" % name)
                    continue
                old = accepted[name][0]
                if old == 0:
                    continue
                # Positive: better than accepted; negative: worse.
                change = (value - old) / old if better == "higher" else (old - value) / old
                flag = ""
                if change < -WORSE_LIMIT:
                    flag = "   <== WORSE by more than %d %%" % (WORSE_LIMIT * 100)
                    worse += 1
                print("    %s: %g, accepted %g: %.0f %% %s%s"
                      % (name, value, old, abs(change) * 100, "better" if change >= 0 else "worse",
                         flag))
    if worse:
        print("\n%d figure(s) more than %d %% worse than the accepted run" % (worse, WORSE_LIMIT * 100))
    if accept:
        with open(accepted_path, "w") as f:
            f.write("# Figures of the last accepted bench/ratios.sh run (bench/ratios.sh --accept)\n")
            for name, value, better in current:
                f.write("%s\t%g\t%s\n" % (name, value, better))
        print("accepted: %d figures written to %s" % (len(current), accepted_path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
