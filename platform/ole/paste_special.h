// Values of the system Paste Special dialog (OLEUIPASTESPECIAL) that formats carry.
#pragma once

#include "rtl/types.h"

// OLEUIPASTEFLAG: how an entry of the dialog's list may be pasted.
constexpr DWORD OLEUIPASTE_PASTEONLY = 0;
constexpr DWORD OLEUIPASTE_LINKTYPE1 = 1;
constexpr DWORD OLEUIPASTE_LINKTYPE2 = 2;
constexpr DWORD OLEUIPASTE_LINKTYPE3 = 4;
constexpr DWORD OLEUIPASTE_LINKTYPE4 = 8;
constexpr DWORD OLEUIPASTE_LINKTYPE5 = 16;
constexpr DWORD OLEUIPASTE_LINKTYPE6 = 32;
constexpr DWORD OLEUIPASTE_LINKTYPE7 = 64;
constexpr DWORD OLEUIPASTE_LINKTYPE8 = 128;
constexpr DWORD OLEUIPASTE_PASTE = 0x200;
constexpr DWORD OLEUIPASTE_LINKANYTYPE = 0x400;
constexpr DWORD OLEUIPASTE_ENABLEICON = 0x800;
