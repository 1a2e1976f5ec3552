// The package's load and unload steps: the environment loads kuv.bpl, which installs the
// format-class registration hook, and then calls Register.
#include "design/registration.h"

namespace {

struct TPackageLifetime {
  TPackageLifetime() { kuvRegInitialize(); }
  ~TPackageLifetime() { kuvRegFinalize(); }
} packageLifetime;

}  // namespace

extern "C" void KuvRegister() { Register(); }
