/*
 * Keeps each open form's module under its upper-cased form name in one static TToolServices, with
 * editors that read and rewrite the module's source. A writer copies, skips and inserts while
 * moving forward over a snapshot of the text, and stores the result only when destroyed.
 */
#include "ide/tool_services.h"

#include <algorithm>
#include <cstring>

#include "rtl/sysutils.h"

int TEditReader::GetText(int Position, char* Buffer, int Count) const {
  // Out-of-range positions and non-positive counts read nothing; otherwise the count is cut at the
  // end, e.g. 10 at position 4 of a 6-character text copies 2.
  if (Position < 0 || Count <= 0 || static_cast<size_t>(Position) >= text_.size()) return 0;
  size_t n = std::min(static_cast<size_t>(Count), text_.size() - static_cast<size_t>(Position));
  std::memcpy(Buffer, text_.data() + Position, n);
  return static_cast<int>(n);
}

void TEditWriter::CopyTo(int Position) {
  // Clamped to [current position, end], so a position behind the cursor copies nothing. E.g. over
  // "abcdef": CopyTo(2), DeleteTo(4), Insert("XY"), then release gives "abXYef".
  int end = std::clamp(Position, pos_, static_cast<int>(original_.size()));
  out_.append(original_, static_cast<size_t>(pos_), static_cast<size_t>(end - pos_));
  pos_ = end;
}

void TEditWriter::DeleteTo(int Position) {
  pos_ = std::clamp(Position, pos_, static_cast<int>(original_.size()));
}

void TEditWriter::Insert(const String& Text) { out_ += Text; }

TEditWriter::~TEditWriter() {
  CopyTo(static_cast<int>(original_.size()));
  text_ = out_;
}

TModuleInterface::TModuleInterface(const String& FileName, const String& Source, bool HasEditor)
    : fileName_(FileName), source_(Source), hasEditor_(HasEditor), editor_(source_) {}

TModuleInterface* TToolServices::GetModuleInterface(const String& FormName) {
  auto it = modules_.find(UpperCase(FormName));
  return it == modules_.end() ? nullptr : it->second.get();
}

TModuleInterface* TToolServices::AddModule(const String& FormName, const String& FileName, const String& Source,
                                           bool HasEditor) {
  // Replacing a module destroys its old TModuleInterface, so earlier pointers to it must not be
  // kept.
  auto& slot = modules_[UpperCase(FormName)];
  slot = std::make_unique<TModuleInterface>(FileName, Source, HasEditor);
  return slot.get();
}

void TToolServices::RemoveModule(const String& FormName) { modules_.erase(UpperCase(FormName)); }

TToolServices* GetToolServices() {
  static TToolServices services;
  return &services;
}
