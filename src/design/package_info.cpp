// The design-time package's description, read by the setup program from the package file.
#include "rtl/package_description.h"

PACKAGE_DESCRIPTION("Zorvex Kuvamo 1.3");
