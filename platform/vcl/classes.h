// The component model in one include: run-time type information and published properties,
// TPersistent and the class registry, TComponent, collections and the data-module root.
#pragma once

#include "vcl/collection.h"
#include "vcl/component.h"
#include "vcl/datamodule.h"
#include "vcl/persistent.h"
#include "vcl/typinfo.h"
