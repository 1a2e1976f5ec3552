// The standard edit actions unit.
#pragma once

#include "actions/edit_actions.h"
