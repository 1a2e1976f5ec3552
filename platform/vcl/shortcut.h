// Keyboard shortcuts as the class library keeps them: a virtual key in the low byte and the
// modifier flags scShift, scCtrl and scAlt above it (Ctrl+Z is 16474), with their text form
// ("Ctrl+Z", "Shift+Ctrl+Del") as menus show them.
#pragma once

#include "vcl/controls.h"

using TShortCut = Word;
constexpr TShortCut scNone = 0;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// The shortcut of Key with the Shift, Ctrl and Alt of Shift (other flags are ignored).
TShortCut ShortCut(Word Key, TShiftState Shift);
// The key and the Shift, Ctrl and Alt of a shortcut.
void ShortCutToKey(TShortCut ShortCut, Word& Key, TShiftState& Shift);
// "Ctrl+C", "Shift+Ctrl+F5", "Ctrl+Del"; empty for scNone.
String ShortCutToText(TShortCut ShortCut);
// The shortcut a text names (case-blind modifiers and key names); scNone when it names none.
TShortCut TextToShortCut(const String& Text);
