// Structured storage: compound files in global memory.
#pragma once

#include "ole/ole_errors.h"
#include "ole/ole_interfaces.h"
