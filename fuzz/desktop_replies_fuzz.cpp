// The desktop clipboard bridge reading another program's clipboard from generated replies,
// without a display: a TARGETS answer, the names the server gives its atoms, then for each
// format's best target a property value, directly or in INCR pieces, made into the format.
// Every step gives a result or a refusal; nothing reads outside a reply, and no transfer
// grows past its limit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ole/desktop_formats.h"
#include "ole/desktop_replies.h"

namespace {

constexpr uint32_t kTargetsAtom = 301, kIncrAtom = 302;

const char* const kNames[] = {
    "TARGETS", "TIMESTAMP", "MULTIPLE", "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING",
    "text/rtf", "text/html", "text/uri-list", "application/x-openoffice-biff-8;windows_formatname=\"Biff8\"",
    "application/x-openoffice-biff5;windows_formatname=\"Biff5\"",
    "application/x-kuvamo;windows_formatname=\"KuvCells\"", "image/png"};

// One property read: its type, item size, what was left after it and its value.
struct Reply {
  uint32_t type;
  uint8_t format;
  uint32_t bytesAfter;
  std::string value;
};

Reply NextReply(FuzzedDataProvider& in, uint32_t usualType) {
  Reply r;
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: r.type = usualType; break;
    case 1: r.type = kIncrAtom; break;
    case 2: r.type = kDesktopNone; break;
    default: r.type = in.ConsumeIntegral<uint32_t>(); break;
  }
  const uint8_t formats[] = {8, 32, 16, 0, 7};
  r.format = in.PickValueInArray(formats);
  r.bytesAfter = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint32_t>();
  r.value = in.ConsumeRandomLengthString(4096);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The TARGETS answer: atoms 1..n name the server's atoms below; others are unknown to it.
  const Reply list = NextReply(in, kDesktopAtomType);
  std::vector<uint32_t> atoms;
  if (!PropertyReplyProblem(list.type, list.format, list.bytesAfter, static_cast<int>(list.value.size())).empty() ||
      !ReadTargetList(list.type, list.format, list.value, kTargetsAtom, atoms))
    return 0;
  if (atoms.size() > kDesktopMaxTargets) __builtin_trap();
  std::vector<std::string> names;
  for (uint32_t a : atoms) {
    if (a > 64) continue;  // the server gives no name: the atom is left out
    names.push_back(in.ConsumeBool() ? std::string(in.PickValueInArray(kNames)) : in.ConsumeRandomLengthString(64));
  }
  for (const TDesktopSource& source : BestTargets(names)) {
    if (source.Target >= names.size() || TargetRank(source.Format, names[source.Target]) != source.Rank)
      __builtin_trap();
    Reply r = NextReply(in, 31);
    if (!PropertyReplyProblem(r.type, r.format, r.bytesAfter, static_cast<int>(r.value.size())).empty()) continue;
    std::string bytes = r.value;
    uint8_t format = r.format;
    if (r.type == kIncrAtom) {
      TIncrReceive received;
      TIncrReceive::TStep step = TIncrReceive::isMore;
      for (int pieces = 0; step == TIncrReceive::isMore && pieces < 64 && in.remaining_bytes(); ++pieces) {
        Reply piece = NextReply(in, 31);
        if (!PropertyReplyProblem(piece.type, piece.format, piece.bytesAfter, static_cast<int>(piece.value.size()))
                 .empty())
          break;
        step = received.Add(piece.type, piece.format, piece.value);
      }
      if (step != TIncrReceive::isDone) continue;
      if (received.Bytes().size() > kDesktopMaxTransfer) __builtin_trap();
      bytes = std::move(received.Bytes());
      format = received.Format();
    }
    std::string out;
    if (format == 8) ConvertFromTarget(names[source.Target], source.Format, bytes, out);
  }
  // A MULTIPLE request's pairs, from the rest.
  std::vector<uint32_t> pairs;
  const std::string rest = in.ConsumeRemainingBytesAsString();
  if (ReadAtomPairs(32, rest, pairs) && pairs.size() * 4 != rest.size()) __builtin_trap();
  return 0;
}
