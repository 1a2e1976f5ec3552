// Checkers shared by the BIFF tests.
#pragma once

#include <gtest/gtest.h>

#include <sstream>

#include "rtl/variant.h"

// Same type and same value: a varInteger 3 is not a varDouble 3.0 here.
inline ::testing::AssertionResult SameVariant(const Variant& expected, const Variant& actual) {
  if (expected.VType() == actual.VType() && expected == actual)
    return ::testing::AssertionSuccess();
  std::ostringstream e, a;
  PrintTo(expected, &e);
  PrintTo(actual, &a);
  return ::testing::AssertionFailure() << "expected " << e.str() << ", got " << a.str();
}
