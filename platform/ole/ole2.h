// The OLE data-transfer services in one include, as the platform's OLE unit offers them.
#pragma once

#include "ole/clipboard.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "ole/global_memory.h"
#include "ole/hglobal_stream.h"
#include "ole/ole_errors.h"
#include "ole/ole_interfaces.h"
#include "ole/ole_types.h"
#include "ole/storage.h"
