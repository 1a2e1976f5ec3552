// The rows of the block-paste benchmarks: 100,000 rows x 10 columns (integers, reals, money,
// short texts, dates), written once by xlwt (the other program) as two BIFF8 workbooks of
// 50,000 rows with titles (a BIFF8 worksheet holds at most 65,536 rows) and as CSV for the
// databases' own bulk loaders, in a temporary folder of the benchmark program.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace paste_rows {

inline constexpr int kRows = 100000;
inline constexpr int kPerBook = 50000;
// The rows, as xlwt writes them into the workbooks and as CSV for the shell.
inline const char* const kMakeRows = R"(
import sys, datetime, xlwt
folder = sys.argv[1]
rows, per = int(sys.argv[2]), int(sys.argv[3])
date = xlwt.easyxf(num_format_str='yyyy-mm-dd')
money = xlwt.easyxf(num_format_str='"$"#,##0.00')
base = datetime.date(2000, 1, 1)
def row(i):
    return (i, i * 3, i % 1000, i * 0.5, i / 4.0, (i % 10000) * 0.25, 'name%d' % (i % 5000),
            'c%d' % (i * 7 % 100003), base + datetime.timedelta(days=i % 3650),
            base + datetime.timedelta(days=i * 3 % 3650))
titles = ('id', 'a', 'b', 'x', 'y', 'm', 's1', 's2', 'd1', 'd2')
with open(folder + '/rows.csv', 'w') as csv:
    for i in range(rows):
        r = row(i)
        csv.write('%d,%d,%d,%r,%r,%.2f,%s,%s,%s,%s\n' % (r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7],
                                                      r[8].isoformat(), r[9].isoformat()))
for b in range(rows // per):
    book = xlwt.Workbook()
    sheet = book.add_sheet('rows')
    for c, t in enumerate(titles):
        sheet.write(0, c, t)
    for k in range(per):
        r = row(b * per + k)
        for c in range(10):
            style = date if c >= 8 else money if c == 5 else None
            if style is None:
                sheet.write(k + 1, c, r[c])
            else:
                sheet.write(k + 1, c, r[c], style)
    book.save('%s/rows%d.xls' % (folder, b))
)";

inline std::string Folder() {
  static std::string folder = [] {
    char tmpl[] = "/tmp/kuv_paste_rows_XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return folder;
}

inline bool MakeFiles() {
  static const bool made = [] {
    std::string script = Folder() + "/make_rows.py";
    std::ofstream(script) << kMakeRows;
    std::string cmd = "/usr/bin/python3 " + script + " " + Folder() + " " + std::to_string(kRows) + " " +
                      std::to_string(kPerBook);
    return std::system(cmd.c_str()) == 0;
  }();
  return made;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace paste_rows
