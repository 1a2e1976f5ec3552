// Private to the runtime library: a number as the decimal digits the formatting routines
// place, after the runtime's rounding.
#pragma once

#include <string>

#include "rtl/variant.h"

// value = 0.d1d2d3... x 10^Exponent. Digits has no trailing zeros; empty means zero.
struct TFloatRec {
  enum Kind { Finite, NaN, PosInf, NegInf } kind = Finite;
  int Exponent = 0;
  bool Negative = false;
  std::string Digits;
};

// The decimal digits of value, rounded half away from zero to at most precision significant
// digits and at most decimals digits after the decimal point. The digits are taken from the
// value's 18-digit expansion, as the runtime takes them from an extended, so 2.675 (stored as
// 2.67499999999999982...) rounds to 2.67.
TFloatRec FloatToDecimal(double value, int precision, int decimals);
// The same for money, whose digits are exact.
TFloatRec CurrToDecimal(Currency value, int decimals);
