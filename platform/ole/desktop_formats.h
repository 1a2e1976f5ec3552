// How clipboard formats travel on the desktop's CLIPBOARD selection (X11), in one table:
//
//   CF_UNICODETEXT, CF_TEXT   text/plain;charset=utf-8, UTF8_STRING, text/plain (UTF-8),
//                             STRING (ISO 8859-1)
//   "Rich Text Format"        text/rtf
//   "HTML Format"             text/html (the format's header removed, and added back)
//   CF_HDROP                  text/uri-list (file URIs, percent-encoded UTF-8)
//   "Biff8", "Biff5", ...     application/x-openoffice-...;windows_formatname="N", the names
//                             under which LibreOffice exchanges these formats
//   any other name N          application/x-kuvamo;windows_formatname="N"
//
// Text changes its character set and its line ends: X11 programs end lines with LF, the
// platform's text formats with CR LF (a line feed inside a quoted cell stays bare, as the
// tab-separated text reader keeps it in the cell). Pure functions: the X connection itself is
// in ole/desktop_clipboard.cpp.
#pragma once

#include <string>
#include <vector>

#include "ole/ole_types.h"

// The targets Format is offered under, best first; empty for formats that cannot travel (a
// predefined format outside the table).
std::vector<std::string> DesktopTargetsFor(CLIPFORMAT format);
// The clipboard formats Target is read as (a text target gives CF_UNICODETEXT and CF_TEXT);
// empty for targets that mean nothing here.
std::vector<CLIPFORMAT> ClipboardFormatsForTarget(const std::string& target);
// How good Target is as the source of Format: 0 is best; -1 when it cannot give it.
int TargetRank(CLIPFORMAT format, const std::string& target);
// Format's bytes, as its medium holds them, made into what Target carries; false when they
// are not what Format should hold.
bool ConvertToTarget(CLIPFORMAT format, const std::string& target, const std::string& bytes,
                     std::string& out);
// What Target carried made into Format's bytes; false when they cannot be.
bool ConvertFromTarget(const std::string& target, CLIPFORMAT format, const std::string& bytes,
                       std::string& out);
