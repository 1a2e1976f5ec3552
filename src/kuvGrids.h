// The unit kuvGrids: the grid controllers.
#pragma once

#include "grids/cells_dataset.h"
#include "grids/custom_grid.h"
#include "grids/db_grid.h"
#include "grids/string_grid.h"
