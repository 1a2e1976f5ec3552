// Cells streaming: the value block of the private "KuvCells" format (one 16-byte variant
// record per cell, strings followed by their bytes) and the hexadecimal text form of streams.
#pragma once

#include "cells/cells.h"
#include "rtl/classes.h"

// Writes every cell of Cells, row by row, as a variant record (varString records followed by
// the string's bytes). Values that hold references are written as strings, wide strings in
// the ANSI code page; integer types the block does not know as varInteger or varDouble.
void WriteCellsValues(TStream* Stream, IkuvCells* Cells);
// Reads ColCount x RowCount value records from the rest of Stream into Cells, row by row.
// Raises EReadError for a record cut short, a string length that is negative or runs past the
// data, or a type code that the block does not carry; Cells then holds what was read so far.
void ReadCellsValues(TStream* Stream, TkuvCells* Cells);

// Count bytes from Stream's position (0: the whole stream from its start) as hexadecimal text,
// two upper-case digits a byte.
String StreamToText(TStream* Stream, Integer Count);
// Writes the bytes of the hexadecimal pairs of Text (either case) to Stream, stopping at the
// first pair that is not hexadecimal; an odd last digit is ignored.
void TextToStream(const String& Text, TStream* Stream);
