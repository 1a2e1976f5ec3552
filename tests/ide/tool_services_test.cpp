// Modules of forms and their source editors, read and changed through readers and writers.
#include "ide/tool_services.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolServices, ModulesByFormNameAndReadersInWindows) {
  // The services object is shared by all tests, so it is cleared at both ends.
  ToolServices()->Clear();
  ToolServices()->AddModule("Form1", "Unit1.pas", "unit Unit1;\r\nuses Forms;\r\n");
  // The false last argument registers the module without an open editor, so its GetEditorInterface
  // is null.
  ToolServices()->AddModule("Form2", "Unit2.pas", "closed", false);
  // Form names are matched without regard to case.
  EXPECT_EQ(ToolServices()->GetModuleInterface("form1")->FileName(), "Unit1.pas");
  EXPECT_EQ(ToolServices()->GetModuleInterface("Form3"), nullptr);
  EXPECT_EQ(ToolServices()->GetModuleInterface("Form2")->GetEditorInterface(), nullptr);

  auto reader = ToolServices()->GetModuleInterface("Form1")->GetEditorInterface()->CreateReader();
  char buf[8];
  EXPECT_EQ(reader->GetText(0, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "unit");
  // The source is 26 bytes, two 11-character lines each ending in CR LF, so reading 8 from 20
  // yields the last 6, from 26 nothing, and from a negative start nothing.
  EXPECT_EQ(reader->GetText(20, buf, 8), 6) << "a window past the end is cut short";
  EXPECT_EQ(reader->GetText(26, buf, 8), 0);
  EXPECT_EQ(reader->GetText(-1, buf, 8), 0);
  ToolServices()->Clear();
}

TEST(ToolServices, WriterCopiesDeletesAndInsertsGoingForward) {
  struct Case {
    const char* what;
    std::function<void(TEditWriter&)> edit;
    const char* result;
  };
  const Case cases[] = {
      {"insert in the middle", [](TEditWriter& w) { w.CopyTo(10); w.Insert(", ActiveX"); }, "uses Forms, ActiveX;"},
      {"nothing written keeps the text", [](TEditWriter&) {}, "uses Forms;"},
      {"delete a range", [](TEditWriter& w) { w.CopyTo(4); w.DeleteTo(10); }, "uses;"},
      {"positions past the end stop at the end", [](TEditWriter& w) { w.CopyTo(99); w.Insert("!"); }, "uses Forms;!"},
      {"going backwards is ignored", [](TEditWriter& w) { w.CopyTo(5); w.CopyTo(2); w.Insert("X"); }, "uses XForms;"},
  };
  // Each case starts from a fresh 11-byte "uses Forms;": CopyTo(10) stops before the semicolon,
  // CopyTo(99) stops at 11, and CopyTo(2) after CopyTo(5) does nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TModuleInterface module("Unit1.pas", "uses Forms;", true);
    {
      // The writer lives in the inner block, and the check runs after it is destroyed; the
      // expected results show that text past the last position reached is kept.
      auto writer = module.GetEditorInterface()->CreateWriter();
      c.edit(*writer);
    }
    EXPECT_EQ(module.Source(), c.result);
  }
}

}  // namespace
