// The package's format classes by name, and the one call that gives a controller made at run
// time (not loaded from a form file) the default formats its class names.
#pragma once

#include <vector>

#include "transfer/controller.h"

// Every concrete format class of the package, incoming then outgoing.
const std::vector<TClass>& kuvFormatClasses();

// Creates a controller's default formats, as loading it from a form file without stored
// formats does: for the in list and then the out list, in the order of its GetDefaultFormats,
// one format of each class it names, owned by the controller and attached with SetController.
// A name resolves to the class its item carries, else to the package's format class of that
// name, else to a registered class (RegisterClass); a name that resolves to none raises
// EClassNotFound "Class X not found", and one of a class that is no format class raises
// EkuvError. A class the list already holds is not added again, so a
// second call creates nothing. Returns how many formats were created.
//
//   auto* controller = new TkuvStringGrid(form);
//   kuvCreateDefaultFormats(controller);
//   controller->SetControl(grid);
int kuvCreateDefaultFormats(TkuvController* Controller);
