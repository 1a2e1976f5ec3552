// The date, money and number texts of kuvclip's files over arbitrary text: a value or false,
// and a value read is written in its usual form and reads back to the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cell_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TDateTime date = 0;
  if (ParseDateText(text, date)) {
    TDateTime back = 0;
    if (!ParseDateText(DateText(date), back) || DateText(back) != DateText(date)) __builtin_trap();
  }
  Currency money{};
  if (ParseMoneyText(text, money)) {
    Currency back{};
    if (!ParseMoneyText(MoneyText(money), back) || std::memcmp(&back, &money, sizeof money) != 0)
      __builtin_trap();
  }
  double number = 0;
  if (ParseDoubleText(text, number)) {
    double back = 0;
    if (!ParseDoubleText(DoubleText(number), back)) __builtin_trap();
    if (!(std::isnan(number) && std::isnan(back)) && std::memcmp(&back, &number, sizeof number) != 0)
      __builtin_trap();
  }
  TVarType vt = 0;
  if (CellTypeFromName(text, vt) && CellTypeName(vt) != text) __builtin_trap();
  bool lost = false;
  Utf8ToAnsi(text, &lost);
  return 0;
}
