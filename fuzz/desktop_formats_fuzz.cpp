// What another program sends on the desktop's clipboard, under any target of the table, made
// into clipboard formats (text as UTF-8 or Latin-1, HTML with and without its byte order mark,
// text/uri-list with percent-escapes, rich text cut at a zero byte): false, or a medium in the
// format's own shape that the way back accepts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ole/clipboard_formats.h"
#include "ole/desktop_formats.h"
#include "ole/html_clipboard.h"
#include "rtl/little_endian.h"

namespace {

const char* const kTargets[] = {
    "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "text/rtf", "text/html", "text/uri-list",
    "application/x-openoffice-biff-8;windows_formatname=\"Biff8\"",
    "application/x-openoffice-biff5;windows_formatname=\"Biff5\"",
    "application/x-kuvamo;windows_formatname=\"KuvCells\""};

// The medium's shape each format must have.
void CheckShape(CLIPFORMAT format, const std::string& out) {
  if (format == CF_UNICODETEXT) {
    if (out.size() < 2 || out.size() % 2 || out.compare(out.size() - 2, 2, std::string(2, '\0')) != 0)
      __builtin_trap();
  } else if (format == CF_TEXT) {
    if (out.empty() || out.back() != '\0') __builtin_trap();
  } else if (format == CF_HDROP) {
    if (out.size() < 24 || le::LoadU32(out.data()) != 20) __builtin_trap();
  } else if (format == RegisterClipboardFormatA("HTML Format")) {
    const THtmlFormatHeader h = ReadHtmlFormatHeader(out.data(), out.size());
    if (!h.Found || !h.Sound || !h.HasFragment || h.EndFragment > out.size()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string target = in.ConsumeBool() ? std::string(in.PickValueInArray(kTargets))
                                              : in.ConsumeRandomLengthString(80);
  const bool fromOther = in.ConsumeBool();
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  for (CLIPFORMAT format : ClipboardFormatsForTarget(target)) {
    std::string out;
    if (fromOther) {
      if (!ConvertFromTarget(target, format, bytes, out)) continue;
      CheckShape(format, out);
      // What was read goes back out under the same target.
      std::string again;
      if (!ConvertToTarget(format, target, out, again)) __builtin_trap();
    } else {
      // The way out, from a medium of the format that another program of the process made.
      std::string back;
      if (ConvertToTarget(format, target, bytes, out)) ConvertFromTarget(target, format, out, back);
    }
  }
  return 0;
}
