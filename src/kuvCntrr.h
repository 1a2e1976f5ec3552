// The transfer controller unit: the format model and registry.
#pragma once

#include "transfer/format.h"
#include "transfer/format_types.h"
#include "transfer/transfer_error.h"
