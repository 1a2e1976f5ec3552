// Scope guards for tests that change the process's ANSI code page or its formatting settings:
// the old ones come back when the guard goes, also when a failed assertion ends the test early.
#pragma once

#include "rtl/codepage.h"
#include "rtl/sysutils.h"

class CodePageGuard {
 public:
  explicit CodePageGuard(UINT codePage) : old_(GetACP()) { SetACP(codePage); }
  ~CodePageGuard() { SetACP(old_); }
  CodePageGuard(const CodePageGuard&) = delete;
  CodePageGuard& operator=(const CodePageGuard&) = delete;

 private:
  UINT old_;
};

// Keeps the formatting settings as they are now; change them through FormatSettings().
class FormatSettingsGuard {
 public:
  FormatSettingsGuard() : old_(FormatSettings()) {}
  ~FormatSettingsGuard() { FormatSettings() = old_; }
  FormatSettingsGuard(const FormatSettingsGuard&) = delete;
  FormatSettingsGuard& operator=(const FormatSettingsGuard&) = delete;

 private:
  TFormatSettings old_;
};
