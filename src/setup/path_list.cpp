#include "setup/path_list.h"

#include "rtl/sysutils.h"

String AddPathListEntry(const String& List, const String& Entry) { return List + ";" + Entry; }

bool RemovePathListEntry(String& List, const String& Entry) {
  if (Entry.empty()) return false;
  // Whole entries only: a directory must not match the start of a longer one
  // (/opt/x/lib inside /opt/x/lib2), which would glue the rest onto the entry before.
  size_t start = 0;
  for (;;) {
    const size_t end = List.find(';', start);
    const size_t length = (end == String::npos ? List.size() : end) - start;
    if (length == Entry.size() && AnsiSameText(List.substr(start, length), Entry)) {
      if (start == 0) return false;
      List.erase(start - 1, length + 1);
      return true;
    }
    if (end == String::npos) return false;
    start = end + 1;
  }
}
