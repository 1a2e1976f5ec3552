// The unit kuvFrmts: the cells model and every concrete clipboard format.
#pragma once

#include "cells/cells.h"
