// Readable gtest output for the OLE records.
#pragma once

#include <ostream>

#include "ole/ole_types.h"

void PrintTo(const FORMATETC& f, std::ostream* os);
void PrintTo(const STGMEDIUM& m, std::ostream* os);
// "DV_E_FORMATETC (0x80040064)" for the codes the stand-in produces, hex otherwise.
std::string HResultName(HRESULT hr);
