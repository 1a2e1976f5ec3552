// Code pages: the system ANSI code page of the stand-in locale and the platform's conversions
// between it and UTF-16.
//
// Pages: 1252 (Western European), 28591 (ISO 8859-1) and 65001 (UTF-8). Other pages raise
// EConvertError. A process starts with the page of its locale (AnsiCodePageOfProcess).
#pragma once

#include "rtl/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
// WideCharToMultiByte: map characters the page lacks to the default character instead of to
// a similar letter of the page.
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// The ANSI code page in force (the locale's page until SetACP; 65001 makes 8-bit strings UTF-8).
UINT GetACP();
void SetACP(UINT codePage);
// The ANSI page for a locale's character set as the C library names it ("UTF-8", "utf8",
// "ISO-8859-1", "CP1252", "ANSI_X3.4-1968"...): 65001, 28591 or 1252. Sets the stand-in has
// no page for get 1252.
UINT AnsiCodePageOfCharset(const char* charset);
// The ANSI page for a locale name ("C.UTF-8", "en_US.ISO-8859-1", "de_DE@euro", "C", "POSIX"):
// the charset the installed locale reports, else the one its name carries; C, POSIX and the
// empty name give 1252.
UINT AnsiCodePageOfLocale(const char* name);
// The ANSI page of the process's locale as its environment sets it (LC_ALL, then LC_CTYPE,
// then LANG; none: the C locale), without changing the process's C locale.
UINT AnsiCodePageOfProcess();
// True for the pages the stand-in can convert.
bool IsValidCodePage(UINT codePage);

// MultiByteToWideChar for a whole string in the given page (CP_ACP: the ANSI page). Bytes that
// are not valid UTF-8 become U+FFFD, one for each maximal invalid sequence.
WideString AnsiToWide(const String& s, UINT codePage = CP_ACP);
// WideCharToMultiByte for a whole string; characters the page lacks become a similar letter
// of the page where the system has one ("best fit": Ā becomes A), else defaultChar, which
// sets usedDefault when given. UTF-8 encodes everything; a lone surrogate becomes U+FFFD and
// sets usedDefault.
String WideToAnsi(const WideString& s, UINT codePage = CP_ACP, char defaultChar = '?',
                  bool* usedDefault = nullptr);
// The same with WideCharToMultiByte's flags (WC_NO_BEST_FIT_CHARS).
String WideToAnsiEx(const WideString& s, UINT codePage, DWORD flags, char defaultChar = '?',
                    bool* usedDefault = nullptr);
// The same over N units at S, for large blocks that are not copied into a string first.
String WideToAnsiEx(const char16_t* s, size_t n, UINT codePage, DWORD flags, char defaultChar = '?',
                    bool* usedDefault = nullptr);
// MultiByteToWideChar into a buffer: the N bytes at S as UTF-16 units, the first Room of them
// written at Out (nil: only counted); returns the count of all units (at most N).
size_t AnsiToWideInto(const char* s, size_t n, char16_t* out, size_t room, UINT codePage = CP_ACP);

// UTF-8 helpers for the command-line tools.
WideString Utf8ToWide(const String& s);
WideString Utf8ToWide(const char* s, size_t n);
String WideToUtf8(const WideString& s);
String WideToUtf8(const char16_t* s, size_t n);
// True when the N bytes at S are well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF, no sequence cut short): exactly the texts that come back byte for
// byte from UTF-16.
bool IsValidUtf8(const char* s, size_t n);
// The code point of the UTF-16 text at S[I] (a pair of surrogates is one) and I moved past it;
// a lone surrogate is U+FFFD and sets Replaced.
uint32_t CodePointAt(const char16_t* s, size_t n, size_t& i, bool* replaced = nullptr);
// Appends one code point (up to U+10FFFF) to out as UTF-8.
void AppendUtf8(String& out, uint32_t cp);
// The characters of N bytes of 8-bit text in the ANSI code page: the bytes themselves in a
// single-byte page; under 65001 the code points, a broken sequence counting as the one
// U+FFFD it decodes to.
size_t AnsiCharCount(const char* s, size_t n);
