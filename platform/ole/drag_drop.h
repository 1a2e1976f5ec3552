// OLE drag and drop: drop targets registered per window and the modal drag loop.
#pragma once

#include "ole/ole_errors.h"
#include "ole/ole_interfaces.h"
