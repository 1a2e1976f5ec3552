// The text formats the clipboard makes from one another, as the system's clipboard does: a
// program that offers any of CF_TEXT, CF_OEMTEXT and CF_UNICODETEXT offers all three, and
// CF_LOCALE with them, each converted when a program asks for it.
//
// The stand-in has no OEM pages: its OEM text is in the ANSI code page. CF_LOCALE holds the
// LCID of the formatting settings.
#pragma once

#include <vector>

#include "ole/ole_interfaces.h"

// The formats the clipboard adds to Offered: the text formats it lacks and CF_LOCALE, when it
// holds any text format; none otherwise.
std::vector<CLIPFORMAT> SynthesisedTextFormats(const std::vector<CLIPFORMAT>& offered);

// Source offering Extra (from SynthesisedTextFormats of Source's formats) as well: listed after
// Source's own formats, rendered into global memory from Source's text on request. Everything
// else goes to Source. Owned by its references; main thread only.
ComPtr<IDataObject> WithSynthesisedText(IDataObject* source, std::vector<CLIPFORMAT> extra);
