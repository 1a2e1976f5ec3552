#!/usr/bin/python3
"""Times the BIFF writer and reader against xlwt and xlrd on the same 65,536 x 10 table in
one run, and prints cells per second, the ratios (targets: write 150 or more, read 100 or more)
and our page faults per workbook written or read.

Usage: /usr/bin/python3 bench/biff_peers.py [path/to/biff_bench]
(build it with: cmake -S . -B build-bench -G Ninja -DKUV_BENCH=ON -DCMAKE_BUILD_TYPE=Release
 && cmake --build build-bench --target biff_bench)

Ours: TkuvOutBiff8.GetData and TkuvInBiff8.SetData, whole compound files in global memory
(the bare record streams are reported by the benchmark too). The peers read and write .xls
files in memory. Times are CPU times, so that other load on the machine counts less.
"""
import datetime
import json
import os
import subprocess
import sys
import tempfile
import time

import xlrd
import xlwt

ROWS, COLS = 65536, 10


def ours(bench, workbook_path):
    env = dict(os.environ, KUV_BIFF_BENCH_OUT=workbook_path)
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true"],
                         env=env, check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"]
        result[name] = b
    return result


def xlwt_write(path):
    start = time.process_time()
    wb = xlwt.Workbook()
    ws = wb.add_sheet("kuv")
    date = xlwt.easyxf(num_format_str="dd/mm/yyyy")
    base = datetime.date(1899, 12, 30)
    for r in range(ROWS):
        row = ws.row(r)
        row.set_cell_number(0, r)
        row.set_cell_number(1, r * 0.5 + 0.25)
        row.set_cell_number(2, -r * 7)
        row.set_cell_number(3, r / 3.0)
        for c in range(4, 7):
            row.write(c, base + datetime.timedelta(days=40000 + r % 3000 + c), date)
        for c in range(7, 10):
            row.set_cell_text(c, "item %d-%d" % (r, c))
        if r % 1000 == 999:
            ws.flush_row_data()
    wb.save(path)
    return time.process_time() - start


def xlrd_read(path):
    with open(path, "rb") as f:
        data = f.read()
    start = time.process_time()
    book = xlrd.open_workbook(file_contents=data)
    sheet = book.sheet_by_index(0)
    n = sum(1 for r in range(sheet.nrows) for v in sheet.row_values(r))
    elapsed = time.process_time() - start
    assert n == ROWS * COLS, n
    return elapsed


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build-bench", "bench",
                                                               "biff_bench")
    cells = ROWS * COLS
    with tempfile.TemporaryDirectory() as tmp:
        ours_path = os.path.join(tmp, "ours.xls")
        results = ours(bench, ours_path)
        write_ours = results["BM_WriteCompoundFile"]["items_per_second"]
        read = results["BM_ReadCompoundFile"]
        read_ours = read["items_per_second"]
        xlwt_s = xlwt_write(os.path.join(tmp, "xlwt.xls"))
        xlrd_s = xlrd_read(ours_path)
    write_peer = cells / xlwt_s
    read_peer = cells / xlrd_s
    print("%d x %d cells (numbers, dates, short texts)" % (ROWS, COLS))
    print("write: ours %12.0f cells/s   xlwt %10.0f cells/s   ratio %6.1f  (target >= 150), "
          "%.0f page faults" % (write_ours, write_peer, write_ours / write_peer,
                                results["BM_WriteCompoundFile"]["faults"]))
    print("read:  ours %12.0f cells/s   xlrd %10.0f cells/s   ratio %6.1f  (target >= 100), "
          "%.0f page faults" % (read_ours, read_peer, read_ours / read_peer, read["faults"]))
    print("reader peak heap %.1f MB for a %.1f MB workbook: %.2f of (3 x workbook + cells)"
          % (read["peak_MB"], read["workbook_MB"], read["peak_budget_ratio"]))
    # The bare workbook streams, without the compound file around them: how much of the time
    # above is the BIFF code's own.
    stream_write = results["BM_WriteWorkbook"]["items_per_second"]
    stream_read = results["BM_ReadWorkbook"]["items_per_second"]
    print("workbook stream only: write %12.0f cells/s (%.1f x xlwt), read %12.0f cells/s (%.1f x xlrd)"
          % (stream_write, stream_write / write_peer, stream_read, stream_read / read_peer))
    return 0


if __name__ == "__main__":
    sys.exit(main())
