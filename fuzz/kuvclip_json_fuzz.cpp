// kuvclip's JSON reader and its typed tables over arbitrary text: a document or TJsonError, a
// table or EClipError, never a read outside the text; a table read is written as JSON and
// read again in the same shape, and a document's strings are quoted and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "clip_error.h"
#include "json_table.h"
#include "json_value.h"
#include "rtl/exceptions.h"

namespace {

void CheckStringsQuoteBack(const TJsonValue& v) {
  if (v.Kind == TJsonValue::jString) {
    TJsonValue back = ParseJson(JsonQuote(v.Text));
    if (back.Kind != TJsonValue::jString || back.Text != v.Text) __builtin_trap();
  }
  for (const TJsonValue& item : v.Items) CheckStringsQuoteBack(item);
  for (const TJsonMember& m : v.Members) CheckStringsQuoteBack(m.Value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    CheckStringsQuoteBack(ParseJson(text));
  } catch (const TJsonError&) {
  }
  try {
    bool lost = false;
    ComPtr<IkuvCells> cells = TableFromJson(text, &lost);
    if (!cells) __builtin_trap();
    ComPtr<IkuvCells> again = TableFromJson(TableToJson(cells.get()), nullptr);
    if (!again || again->ColCount() != cells->ColCount() || again->RowCount() != cells->RowCount())
      __builtin_trap();
  } catch (const EClipError&) {
  } catch (const Exception&) {
    // The runtime's own errors (a table too large for the cells model) are reports too.
  }
  return 0;
}
