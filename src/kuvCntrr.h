// The transfer controller unit: format model and registry, the controller with its clipboard,
// drag-source and drop-target behaviour, the outgoing data object and the generic controller.
#pragma once

#include "transfer/controller.h"
#include "transfer/drop_source.h"
#include "transfer/drop_target.h"
#include "transfer/format.h"
#include "transfer/format_types.h"
#include "transfer/out_data_object.h"
#include "transfer/paste_special_dlg.h"
#include "transfer/transfer_error.h"
#include "transfer/win_control.h"
