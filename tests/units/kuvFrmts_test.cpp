// The unit kuvFrmts through its umbrella header, which comes first so that it must compile on
// its own.
#include "kuvFrmts.h"

#include <gtest/gtest.h>

namespace {

TEST(kuvFrmtsUnit, ATableWrittenAsBiff8ReadsBackThroughTheParser) {
  ComPtr<TkuvCells> cells(new TkuvCells(2, 1));
  cells->SetValue(0, 0, Variant(String("Tea")));
  cells->SetValue(1, 0, Variant(2.5));
  TMemoryStream stream;
  TkuvBiffWriter(&stream, TkuvBiffWriterOptions{}, ComPtr<IkuvCells>(cells.get())).WriteWorkbook();
  stream.SetPosition(0);
  ComPtr<IUnknown> data;
  TkuvBiffParser(&stream).ReadCells(data);
  ComPtr<IkuvCells> back;
  ASSERT_TRUE(Supports(data.get(), &back));
  ASSERT_EQ(back->ColCount(), 2);
  ASSERT_EQ(back->RowCount(), 1);
  EXPECT_EQ(VarToStr(back->GetValue(0, 0)), "Tea");
  EXPECT_EQ(VarAsDouble(back->GetValue(1, 0)), 2.5);
}

}  // namespace
