/*
 * Checks and unpacks what the X server and clipboard owners answer. ReadTargetList turns a TARGETS
 * reply into atoms, and BestTargets maps the targets' names to one best source per clipboard
 * format through ClipboardFormatsForTarget and TargetRank. TIncrReceive gathers INCR pieces across
 * calls to Add, keeping the last item size and any error.
 */
#include "ole/desktop_replies.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "ole/desktop_formats.h"
#include "rtl/little_endian.h"

bool ReadTargetList(uint32_t type, uint8_t format, const std::string& bytes, uint32_t targetsAtom,
                    std::vector<uint32_t>& atoms) {
  atoms.clear();
  if ((type != kDesktopAtomType && type != targetsAtom) || format != 32) return false;
  // Trailing bytes short of a whole item are dropped: 4102 bytes give 1025 atoms.
  const size_t count = std::min(bytes.size() / 4, kDesktopMaxTargets);
  std::unordered_set<uint32_t> listed;
  for (size_t i = 0; i < count; ++i) {
    // Items of 32 bits come in the client's byte order.
    uint32_t a;
    std::memcpy(&a, bytes.data() + i * 4, 4);
    // A repeated atom keeps only its first position.
    if (a != kDesktopNone && listed.insert(a).second) atoms.push_back(a);
  }
  return true;
}

std::string PropertyReplyProblem(uint32_t type, uint8_t format, uint32_t bytesAfter, int length) {
  if (type != kDesktopNone && format != 8 && format != 16 && format != 32)
    return "the other program answered in items of " + std::to_string(format) + " bits";
  // Bytes left after the reply mean the value was not read whole.
  if (length < 0 || bytesAfter != 0) return "the other program changed its answer while it was read";
  return {};
}

bool ReadAtomPairs(uint8_t format, const std::string& bytes, std::vector<uint32_t>& pairs) {
  pairs.clear();
  // An empty property passes, with no pairs.
  if (format != 32 || bytes.size() % 8 != 0) return false;
  pairs.resize(bytes.size() / 4);
  if (!bytes.empty()) std::memcpy(pairs.data(), bytes.data(), bytes.size());
  return true;
}

TIncrReceive::TStep TIncrReceive::Add(uint32_t type, uint8_t format, const std::string& piece) {
  if (type == kDesktopNone) return isMore;
  if (piece.empty()) return isDone;
  format_ = format;
  // Comparing against the room left cannot overflow, so bytes_ never exceeds kDesktopMaxTransfer.
  if (piece.size() > kDesktopMaxTransfer - bytes_.size()) {
    error_ = "the program that owns the clipboard sent more than " + std::to_string(kDesktopMaxTransfer) + " bytes";
    return isFailed;
  }
  bytes_ += piece;
  return isMore;
}

std::vector<TDesktopSource> BestTargets(const std::vector<std::string>& names) {
  std::vector<TDesktopSource> sources;
  for (size_t i = 0; i < names.size(); ++i)
    for (CLIPFORMAT f : ClipboardFormatsForTarget(names[i])) {
      const int rank = TargetRank(f, names[i]);
      auto it = std::find_if(sources.begin(), sources.end(), [f](const TDesktopSource& s) { return s.Format == f; });
      // Only a strictly lower rank replaces the kept target, so ties keep the earlier-listed one.
      if (it == sources.end()) sources.push_back(TDesktopSource{f, i, rank});
      else if (rank < it->Rank) *it = TDesktopSource{f, i, rank};
    }
  return sources;
}
