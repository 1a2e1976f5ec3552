// The runtime's exception classes carry its standard messages.
#include "rtl/exceptions.h"

#include <gtest/gtest.h>

#include "com/unknown.h"
#include "rtl/classes.h"

namespace {

// Abort raises EAbort with the fixed "Operation aborted" text. A TFileStream that cannot open its
// file raises EFOpenError naming the path. ClassName returns the runtime class name in both cases.
TEST(Exceptions, StandardMessagesAndClassNames) {
  try {
    Abort();
    FAIL();
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message(), "Operation aborted");
    EXPECT_STREQ(e.ClassName(), "EAbort");
  }
  try {
    TFileStream stream("/nonexistent-dir/file.bin", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file /nonexistent-dir/file.bin");
    EXPECT_STREQ(e.ClassName(), "EFOpenError");
  }
}

// OleCheck raises EOleSysError for a failure code, carrying the code and the system's text for it.
// A text with an insert such as %1 comes back as it is, and a code with no text gets one showing
// the code in hex. Success codes such as S_FALSE are returned unchanged.
TEST(Exceptions, OleSysErrorCarriesTheCodeAndTheSystemText) {
  struct Case {
    HRESULT code;
    const char* message;
  } cases[] = {
      {E_OUTOFMEMORY, "Not enough storage is available to complete this operation"},
      {E_NOINTERFACE, "No such interface supported"},
      {MakeHResult(0x80030002), "%1 could not be found"},
      {MakeHResult(0x80041234), "OLE error 80041234"},
  };
  for (const Case& c : cases) {
    try {
      OleCheck(c.code);
      ADD_FAILURE() << c.message;
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_STREQ(e.ClassName(), "EOleSysError");
    }
  }
  EXPECT_EQ(OleCheck(S_FALSE), S_FALSE);
}

}  // namespace
