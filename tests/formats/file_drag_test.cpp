// Files dragged between a file manager and the application, as a user drags them: real files
// dropped on a generic control and on a string grid, and rows of files dragged out of the
// application into the file manager, which copies, moves or links them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cells/cells.h"
#include "formats/file_list_formats.h"
#include "formats/shell_id_list_formats.h"
#include "grids/string_grid.h"
#include "ole/clipboard.h"
#include "ole/drag_drop.h"
#include "rtl/codepage.h"
#include "shell/file_paths.h"
#include "support/file_manager.h"
#include "support/temp_folder.h"
#include "transfer/win_control.h"
#include "vcl/forms.h"
#include "win/input.h"

namespace fs = std::filesystem;

namespace {

// The 8-bit path the application sees for a real path.
String AnsiOf(const std::string& real) { return WideToAnsi(WidePathOfReal(real)); }

// A plain control whose generic controller takes dropped files in and offers its rows out; a
// string grid with its own controller taking dropped files; and a simulated file manager to the
// right of the form.
class FileDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window system is reset at both ends, so simulated windows, mouse and keys from another
    // test do not carry over.
    ResetWindowSystem();
    form = new TForm(nullptr);
    form->SetBounds(100, 100, 500, 300);
    list = new TCustomControl(form);
    list->SetParent(form);
    list->SetBounds(10, 10, 200, 200);
    listCtl = new TkuvWinControl(form);
    (new TkuvInHDrop(form))->SetController(listCtl);
    for (TkuvFormat* f : std::initializer_list<TkuvFormat*>{new TkuvOutHDrop(form), new TkuvOutShellIDList(form),
                                                            preferred = new TkuvOutPreferredEffect(form)})
      f->SetController(listCtl);
    // Every press may start a drag, wherever it lands.
    listCtl->OnPickTest = [](TObject*, Integer, Integer, bool& pickUp) { pickUp = true; };
    // Each request rebuilds the rows from the rows vector, so a test can change them between
    // drags.
    listCtl->OnGetDataOut = [this](TObject*, TkuvOutKind, ComPtr<IUnknown>& data) { data = Rows(); };
    // A drop keeps the delivered data as property cells; the drop coordinates are ignored.
    listCtl->OnSetDataTarget = [this](TObject*, const ComPtr<IUnknown>& data, Integer, Integer) {
      dropped = data.As<IkuvPropCells>();
    };
    // Executed actions are recorded; a move drag asks for eaDelete.
    listCtl->OnExecuteAction = [this](TObject*, TkuvExecuteAction a) { actions.push_back(a); };
    listCtl->SetControl(list);

    grid = new TStringGrid(form);
    grid->SetParent(form);
    grid->SetBounds(220, 10, 260, 200);
    grid->SetDefaultColWidth(60);
    grid->SetDefaultRowHeight(20);
    // A 4x6 grid with 60 by 20 cells gives cell (2,1) a known centre for the drop.
    grid->SetColCount(4);
    grid->SetRowCount(6);
    gridCtl = new TkuvStringGrid(form);
    (new TkuvInHDrop(form))->SetController(gridCtl);
    gridCtl->SetControl(grid);

    // Exceptions raised while handling messages are collected instead of shown, so each test can
    // assert errors is empty.
    Application->OnException = [this](TObject*, const std::exception& e) {
      auto* ex = dynamic_cast<const Exception*>(&e);
      errors.push_back(ex ? ex->Message() : e.what());
    };
    form->Show();
    form->HandleNeeded();
    SetActiveWindow(form->Handle());
  }
  void TearDown() override {
    Application->OnException = nullptr;
    delete form;
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
    ResetWindowSystem();
    // Restores code page 1252, since some tests switch to UTF-8.
    SetACP(1252);
  }

  // The application's rows: its files as a file list.
  ComPtr<IUnknown> Rows() {
    // One column with one row per file; the FilePath property marks column 0 as holding paths.
    auto* cells = new TkuvCells(1, static_cast<Integer>(rows.size()));
    ComPtr<IUnknown> data(cells->AsUnknown());
    for (size_t i = 0; i < rows.size(); ++i) cells->SetValue(0, static_cast<Integer>(i), Variant(AnsiOf(rows[i])));
    cells->SetProperty("FilePath", Variant(Integer{0}));
    return data;
  }
  std::vector<String> DroppedPaths() const {
    std::vector<String> paths;
    // Yields nothing when no drop arrived; otherwise column 0 of each row.
    for (Integer r = 0; dropped && r < dropped->RowCount(); ++r) paths.push_back(VarToStr(dropped->GetValue(0, r)));
    return paths;
  }
  static POINT Screen(TControl* c, int x, int y) {
    TPoint p = c->ClientToScreen(TPoint{x, y});
    return POINT{p.x, p.y};
  }
  // Presses on the list, leaves the application, and releases over the file manager.
  void DragRowsOut(Byte key) {
    // Presses at (20,20) and moves ten pixels to start the drag, then leaves the form (x 100 to
    // 600) and releases at (760,160), inside the file manager's 700 to 900 range; the key is held
    // until after release so it applies to the drop.
    SimMouseMove(Screen(list, 20, 20));
    SimButtonDown();
    SimMouseMove(Screen(list, 30, 30));
    if (key) SimKeyDown(key);
    SimMouseMove(650, 150);
    SimMouseMove(750, 150);
    SimMouseMove(760, 160);
    SimButtonUp();
    if (key) SimKeyUp(key);
    Application->ProcessMessages();
  }

  TForm* form = nullptr;
  TCustomControl* list = nullptr;
  TkuvWinControl* listCtl = nullptr;
  TkuvOutPreferredEffect* preferred = nullptr;
  TStringGrid* grid = nullptr;
  TkuvStringGrid* gridCtl = nullptr;
  // The file manager occupies screen x 700 to 900 and y 100 to 300.
  std::unique_ptr<TFileManager> files = std::make_unique<TFileManager>(RECT{700, 100, 900, 300});
  TempFolder own;
  std::vector<std::string> rows;
  ComPtr<IkuvPropCells> dropped;
  std::vector<TkuvExecuteAction> actions;
  std::vector<String> errors;
};

TEST_F(FileDrag, FilesDroppedOnTheControlArriveAsTheirPaths) {
  files->AddFile("a b.txt", "one");
  files->AddFile("caf\xC3\xA9.txt", "two");
  DWORD effect = 0;
  EXPECT_EQ(files->DragFilesTo({"a b.txt", "caf\xC3\xA9.txt"}, Screen(list, 50, 50), DROPEFFECT_COPY, &effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_TRUE(errors.empty());
  // Paths arrive in dragged order, each the 8-bit form of the real path.
  ASSERT_EQ(DroppedPaths(), (std::vector<String>{AnsiOf(files->PathOf("a b.txt")), AnsiOf(files->PathOf("caf\xC3\xA9.txt"))}));
  EXPECT_EQ(DroppedPaths()[1], AnsiOf(files->Folder()) + "/caf\xE9.txt");
  // Converting the 8-bit path back must open the same file with the same contents.
  EXPECT_EQ(ReadWholeFile(RealPathOfAnsi(DroppedPaths()[1])), "two") << "the path names the real file";
}

// Under 1252 the emoji name has no 8-bit form: its path is empty, never a look-alike, and the
// other file dropped with it arrives.
TEST_F(FileDrag, AnEmojiNameArrivesEmptyUnderCodePage1252AndWholeUnderUtf8) {
  files->AddFile("\xF0\x9F\x98\x80 smile.txt", "3");
  files->AddFile("plain.txt", "4");
  DWORD effect = 0;
  files->DragFilesTo({"\xF0\x9F\x98\x80 smile.txt", "plain.txt"}, Screen(list, 50, 50), DROPEFFECT_COPY, &effect);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_TRUE(errors.empty());
  // The unconvertible name stays as an empty string in first place, so the second file keeps
  // position 1.
  ASSERT_EQ(DroppedPaths(), (std::vector<String>{"", AnsiOf(files->PathOf("plain.txt"))}));

  // Under UTF-8 the same name converts, and the path equals the real one unchanged.
  SetACP(CP_UTF8);
  errors.clear();
  files->DragFilesTo({"\xF0\x9F\x98\x80 smile.txt"}, Screen(list, 50, 50), DROPEFFECT_COPY, &effect);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(DroppedPaths(), std::vector<String>{files->PathOf("\xF0\x9F\x98\x80 smile.txt")});
  EXPECT_EQ(ReadWholeFile(DroppedPaths()[0]), "3");
}

TEST_F(FileDrag, FilesDroppedOnTheGridFillAColumnFromTheDropCell) {
  SetACP(CP_UTF8);
  files->AddFile("x y", "1");
  files->AddFile("\xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E", "2");
  // The drop point is the centre of column 2, row 1, in grid client coordinates.
  TRect cell = grid->CellRect(2, 1);
  DWORD effect = 0;
  EXPECT_EQ(files->DragFilesTo({"x y", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E"},
                               Screen(grid, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2),
                               DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect),
            DRAGDROP_S_DROP);
  // Copy and move are both allowed and no key is held, so the grid's choice decides the effect;
  // the paths then fill rows 1 and 2 of column 2.
  EXPECT_EQ(effect, DROPEFFECT_MOVE) << "no keys: the grid's move";
  EXPECT_EQ(grid->Cells(2, 1), files->PathOf("x y"));
  EXPECT_EQ(grid->Cells(2, 2), files->PathOf("\xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E"));
  EXPECT_FALSE(fs::exists(files->PathOf("x y"))) << "the file manager moved its files away";
}

TEST_F(FileDrag, RowsDraggedOutAreCopiedMovedOrLinkedByTheFileManager) {
  struct {
    const char* name;
    Byte key;
    TkuvDropEffect preferredEffect;
    DWORD effect;
    bool sourceStays;
  } cases[] = {
      {"Control: copy", VK_CONTROL, deLink, DROPEFFECT_COPY, true},
      {"Shift: move", VK_SHIFT, deLink, DROPEFFECT_MOVE, false},
      {"no keys: the preferred link", 0, deLink, DROPEFFECT_LINK, true},
      {"no keys: the preferred move", 0, deMove, DROPEFFECT_MOVE, false},
  };
  // coSourceOleLink is turned on for all cases, including the one that ends in a link.
  TkuvControllerOptions options = listCtl->Options();
  options.Include(coSourceOleLink);
  listCtl->SetOptions(options);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh file manager per case, so Drops holds only this case's drop.
    files = std::make_unique<TFileManager>(RECT{700, 100, 900, 300});
    // The files are written again each case, since a move removes them.
    rows = {own / "a b.txt", own / "caf\xC3\xA9.txt"};
    WriteWholeFile(rows[0], "one");
    WriteWholeFile(rows[1], "two");
    // The preferred effect only applies with no key held: Control copies and Shift moves even when
    // a link is preferred.
    preferred->SetDropEffect(c.preferredEffect);
    actions.clear();
    DragRowsOut(c.key);
    ASSERT_EQ(files->Drops().size(), 1u);
    const TFileManager::TDrop& drop = files->Drops()[0];
    EXPECT_EQ(drop.effect, c.effect);
    EXPECT_EQ(drop.sources, rows);
    ASSERT_EQ(drop.created.size(), 2u);
    EXPECT_EQ(ReadWholeFile(files->PathOf("caf\xC3\xA9.txt")), "two");
    // Only the first file is checked for a link; the second is checked by its contents.
    EXPECT_EQ(fs::is_symlink(files->PathOf("a b.txt")), c.effect == DROPEFFECT_LINK);
    EXPECT_EQ(fs::exists(rows[0]), c.sourceStays);
    // A move makes the controller execute eaDelete once; copy and link execute nothing.
    EXPECT_EQ(actions, c.effect == DROPEFFECT_MOVE ? std::vector<TkuvExecuteAction>{eaDelete}
                                                   : std::vector<TkuvExecuteAction>{});
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(FileDrag, AFileManagerThatReadsOnlyItemListsGetsTheSameFiles) {
  // Only the item-list array is offered: the file manager resolves it to paths.
  for (TkuvFormat* f : {listCtl->FormatList(dOut)->GetFormat(0)}) delete f;
  rows = {own / "one", own / "tw\xC3\xB6"};
  WriteWholeFile(rows[0], "1");
  WriteWholeFile(rows[1], "2");
  // With Control held the file manager copies, so the sources stay where they are.
  DragRowsOut(VK_CONTROL);
  ASSERT_EQ(files->Drops().size(), 1u);
  EXPECT_EQ(files->Drops()[0].sources, rows);
  EXPECT_EQ(ReadWholeFile(files->PathOf("tw\xC3\xB6")), "2");
}

}  // namespace
