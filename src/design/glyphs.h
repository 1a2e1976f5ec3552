// The package's 16 x 16 tool glyphs, drawn from rows of characters.
#pragma once

#include "vcl/imglist.h"

// Adds a glyph to Images from 16 rows of 16 characters: '.' the transparent colour (clOlive,
// the image list's mask colour), '#' black, 'w' white, 'b' navy, 'r' red, 'g' green, 'y' yellow,
// 's' grey.
void AddGlyph(TCustomImageList* Images, const char* const Rows[16]);
