#include <gtest/gtest.h>

#include "rtl/codepage.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A process takes the ANSI page of its locale; the tests are written for 1252 and must not
  // change with the locale they run under. Tests of other pages set theirs themselves.
  SetACP(1252);
  return RUN_ALL_TESTS();
}
