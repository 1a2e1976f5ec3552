// Tables read from text files, typed as a spreadsheet program types what it reads from text:
// for the workbooks kuvclip writes and offers, so that a text file's numbers, money and dates
// arrive as numbers, money and dates rather than texts.
#pragma once

#include "cells/cells.h"
#include "com/unknown.h"

// Cells with each column typed whose texts all read as one kind: whole numbers (integers),
// decimal numbers (doubles), amounts with a currency sign before or after them ("4.20 €",
// "$3.50": money), ISO dates and date-times ("2026-01-05", "2026-01-05 13:45:00": dates). A
// first row that does not read so stays a text (a title). Each typed column gets display
// formats that show its values as the texts showed them: "Text" for the text formats and
// "Biff8" (a spreadsheet number format) for workbooks. Cells itself when no column is typed;
// otherwise columnar cells with the same values elsewhere (its layout kept).
ComPtr<IkuvCells> TypeTextColumns(const ComPtr<IkuvCells>& cells);
