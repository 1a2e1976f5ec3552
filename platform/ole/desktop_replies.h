// What the desktop clipboard bridge reads from the X server and from other programs: target
// lists, property values, transfers in pieces (INCR) and the pairs of a MULTIPLE request.
// Pure functions over a reply's type, item size and bytes, so that they are tested and fuzzed
// without a display; ole/desktop_clipboard.cpp asks the server and calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ole/ole_types.h"

// An owner that keeps sending past this is cut off: no clipboard content is that large.
constexpr size_t kDesktopMaxTransfer = size_t{512} << 20;
// A target list longer than this is not a target list.
constexpr size_t kDesktopMaxTargets = 4096;
// The server's ATOM type and its None.
constexpr uint32_t kDesktopAtomType = 4;
constexpr uint32_t kDesktopNone = 0;

// The atoms a TARGETS answer lists, in order, each once, None left out and at most
// kDesktopMaxTargets of them; false when the answer is not a list (32-bit items of type ATOM,
// or of type TARGETS as some owners label it).
bool ReadTargetList(uint32_t type, uint8_t format, const std::string& bytes, uint32_t targetsAtom,
                    std::vector<uint32_t>& atoms);

// What is wrong with the reply to a property's value (empty when nothing): items of 8, 16 or
// 32 bits unless the property is gone (type None), and the whole value in the one reply.
std::string PropertyReplyProblem(uint32_t type, uint8_t format, uint32_t bytesAfter, int length);

// The target and property atoms of a MULTIPLE request's property, in pairs; false when the
// property does not hold whole pairs of 32-bit atoms.
bool ReadAtomPairs(uint8_t format, const std::string& bytes, std::vector<uint32_t>& pairs);

// An INCR transfer put together: every piece read from the property is added, until an empty
// one ends it. More than kDesktopMaxTransfer bytes fail it.
class TIncrReceive {
 public:
  enum TStep { isMore, isDone, isFailed };
  // Adds what the property held when it was read (type None: it was deleted meanwhile, which
  // is not a piece).
  TStep Add(uint32_t type, uint8_t format, const std::string& piece);
  std::string& Bytes() { return bytes_; }
  // The pieces' item size: 8 when no piece said.
  uint8_t Format() const { return format_ ? format_ : 8; }
  const std::string& Error() const { return error_; }

 private:
  std::string bytes_;
  uint8_t format_ = 0;
  std::string error_;
};

// One clipboard format and the best of the offered targets to read it from.
struct TDesktopSource {
  CLIPFORMAT Format;
  size_t Target;  // index into the names
  int Rank;
};
// Each clipboard format the targets Names give, once, from its best target.
std::vector<TDesktopSource> BestTargets(const std::vector<std::string>& names);
