// kuvSetup: installs the design-time package and the help files into the host IDEs, or
// removes them. Exit code 0 after a complete run, 2 for an unknown host selector, 1 when a
// run-time error ended the run early.
#include "setup/kuv_setup.h"

int main(int argc, char** argv) { return kuvSetupMain(argc, argv); }
