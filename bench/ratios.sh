#!/usr/bin/env bash
# Builds the Release benchmarks and prints, in one run, every speed ratio the project tracks:
# text parsing and rendering against plain memory splits and joins, the KuvCells stream, a
# compound file against a plain copy, the BIFF writer and reader against xlwt and xlrd, and
# appending rows through the SQLite dataset, and a block paste from BIFF8 through the data-aware
# grid, against the sqlite3 shell's .import; and a grid over a table of 1,000,000 rows against
# one of 1,000 (open, move last, paste 10 rows).
# Ratios are of processor times measured in the same run, so that other load counts less; where
# a program runs repetitions, the fastest of each counts.
#
# Regressions show: the figures of the last accepted run are kept in bench/ratios.accepted, and
# beside each figure of this run the script prints how far it is from the accepted one,
# flagging any more than 25 % worse (bench/ratios_compare.py). After a change that moves a
# figure on purpose (or on a new machine), run it with --accept: this run's figures become the
# accepted ones, and the file is committed with the change.
#
# Usage: bench/ratios.sh [--accept] [build-dir]   (default build-bench; needs python3-xlwt/xlrd
#        for BIFF)
set -euo pipefail
cd "$(dirname "$0")/.."
ACCEPT=()
if [[ ${1:-} == --accept ]]; then
  ACCEPT=(--accept)
  shift
fi
BUILD=${1:-build-bench}
PROGRAMS=(text_formats_bench cells_format_bench compound_file_bench biff_bench sqlite_dataset_bench db_paste_bench sqlite_large_table_bench)

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKUV_BENCH=ON -DKUV_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target "${PROGRAMS[@]}"

SUMMARY=$(mktemp)
trap 'rm -f "$SUMMARY"' EXIT

echo "== text formats (target: parse >= 1/3 of a memchr split, render >= 1/4 of a memcpy join)"
"$BUILD/bench/text_formats_bench" --benchmark_color=false --benchmark_repetitions=5 | tee /dev/stderr | grep ' runs at ' >>"$SUMMARY" || true

echo "== KuvCells stream (100,000 x 10 cells)"
"$BUILD/bench/cells_format_bench" --benchmark_color=false 2>&1 | tee /dev/stderr |
  sed -n 's/^\(BM_[A-Za-z]*KuvCells\).*cells_per_second=\([0-9.]*[kMG]*\)\/s.*$/\1: \2 cells\/s/p' >>"$SUMMARY" || true

echo "== compound file (target: at most 2 x a plain copy)"
"$BUILD/bench/compound_file_bench" --benchmark_color=false 2>&1 | tee /dev/stderr |
  sed -n 's/^.* faults=\([0-9.kM]*\).*x_plain_copy=\([0-9.]*\).*$/compound file 20 MB write+read: \2 x a plain copy (target <= 2), \1 page faults a pass/p' >>"$SUMMARY" || true

echo "== BIFF against xlwt and xlrd (target: write 150 x, read 100 x or more)"
if /usr/bin/python3 -c 'import xlrd, xlwt' 2>/dev/null; then
  /usr/bin/python3 bench/biff_peers.py "$BUILD/bench/biff_bench" | tee /dev/stderr |
    grep -E '^(write|read):|peak heap|stream only' >>"$SUMMARY" || true
else
  echo "BIFF: skipped, python3-xlwt and python3-xlrd are not installed" | tee -a "$SUMMARY"
fi

echo "== SQLite dataset append against the sqlite3 shell's .import (target: at most 2 x; wall-clock time)"
"$BUILD/bench/sqlite_dataset_bench" --benchmark_color=false 2>&1 | tee /dev/stderr | grep 'x the sqlite3 shell' >>"$SUMMARY" || true

echo "== Block paste from BIFF8 into SQLite against the sqlite3 shell's .import (target: at most 2 x; wall-clock time)"
"$BUILD/bench/db_paste_bench" --benchmark_color=false 2>&1 | tee /dev/stderr | grep -E 'x the sqlite3 shell|Peak memory' >>"$SUMMARY" || true

echo "== Open + last + paste 10 rows: 1,000,000 rows against 1,000 (target: at most 2 x, peak memory within 20 MB)"
"$BUILD/bench/sqlite_large_table_bench" --benchmark_color=false 2>&1 | tee /dev/stderr | grep -E 'x the time on|Peak memory:' >>"$SUMMARY" || true

echo
echo "== where the project stands, against the last accepted run (bench/ratios.accepted)"
# Without colour codes that a console reporter may leave at the start of a line.
sed -i 's/\x1b\[[0-9;]*m//g' "$SUMMARY"
/usr/bin/python3 bench/ratios_compare.py "$SUMMARY" bench/ratios.accepted "${ACCEPT[@]}"
