// The show command's printout: a table as the package read it, for a person.
#pragma once

#include <string>

#include "cells/cells.h"

// The cells' class, size and properties; the titles, widths and alignments of columnar or
// headed cells; then the rows with columns aligned and every cell that is not text marked
// with its type. UTF-8.
std::string PrintTable(const std::string& source, const ComPtr<IkuvCells>& cells);
