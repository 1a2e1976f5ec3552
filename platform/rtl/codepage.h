// Code pages: the system ANSI code page of the stand-in locale and the platform's conversions
// between it and UTF-16.
#pragma once

#include "rtl/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// The ANSI code page in force (1252 by default; 65001 makes 8-bit strings UTF-8).
UINT GetACP();
void SetACP(UINT codePage);

// MultiByteToWideChar for a whole string in the given page (CP_ACP: the ANSI page).
WideString AnsiToWide(const String& s, UINT codePage = CP_ACP);
// WideCharToMultiByte for a whole string; characters the page lacks become defaultChar and
// set usedDefault when given.
String WideToAnsi(const WideString& s, UINT codePage = CP_ACP, char defaultChar = '?',
                  bool* usedDefault = nullptr);

// UTF-8 helpers for the command-line tools.
WideString Utf8ToWide(const String& s);
String WideToUtf8(const WideString& s);
