// The unit kuvGrids: the grid controllers.
#pragma once

#include "grids/custom_grid.h"
#include "grids/string_grid.h"
#include "grids/cells_dataset.h"
