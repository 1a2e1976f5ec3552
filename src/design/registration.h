// The design-time package's registration with the development environment: the palette
// page, the format classes, the controller's component editor, the property editors and the
// standard actions (the unit kuvReg).
#pragma once

#include <vector>

#include "kuvCntrr.h"

// Registers everything with the environment, in the environment's expected order.
void Register();

// The format classes the package registers, in order; a new format class joins here.
const std::vector<TClass>& RegisteredFormatClassList();

// The registration procedure installed in kuvRFProc: registers each class of FormatClasses
// not registered yet with the class registry (RegisterClass), in order.
void RegisterFormatClasses(const std::vector<TClass>& FormatClasses);
// The format classes already registered through RegisterFormatClasses.
const std::vector<TClass>& RegisteredFormatClasses();

// A component name for a new format of Controller: the controller's name, "In" or "Out" and
// the first number from 1 to 98 that no other component of the controller's owner uses
// (compared case-blind); the 98th when all are taken.
String CreateUniqueName(TComponent* Controller, TkuvFormat* Format);

// The unit's start and end while the package is loaded: installs and removes kuvRFProc and
// frees the unit's lists (open formats editors, registered format classes).
void kuvRegInitialize();
void kuvRegFinalize();
