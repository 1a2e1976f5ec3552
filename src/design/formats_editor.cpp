/*
 * Implements a designer window that lists a controller's In and Out formats on two pages and lets
 * the user add, delete, reorder and select them. Every open window is kept in a global list, so
 * asking again for the same designer and controller brings the existing window forward.
 * UpdateListView rebuilds both views from the controller's format lists, keyed by format pointer.
 * Selection travels both ways: GetSelection pulls the designer's selection in, and deferred
 * AM_DEFERUPDATE messages push view changes out. lockCount_ silences the views' change events
 * while the window changes selection itself. Window size, tool bar state and page are saved to and
 * restored from the registry under a section named after the controller's formats class.
 */
#include "design/formats_editor.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "design/glyphs.h"
#include "design/registration.h"
#include "ide/tool_services.h"
#include "rtl/sysutils.h"
#include "vcl/registry.h"

// Inserted just before the semicolon that ends the uses clause. The leading comma appends to the
// units already listed.
const char* const SkuvActiveXUses = ", ActiveX";
// Shown by AddAllClick when default formats exist but every one of them is already present.
const char* const SkuvOnlyOneDefaultFormat = "Only one instance of a default format class is allowed.";

namespace {

// Created on first use, filled by FormCreate and emptied by each destructor. CloseFormatsEditors
// resets it to null.
std::unique_ptr<std::vector<TkuvFormatsEditor*>> openEditors;

// Marks the top-level "Add Default" item in both popups so AddPopupPopup can find it. Its child
// items reuse Tag as an index into addDefaultClasses_, but only top-level items are searched.
constexpr int kAddDefaultTag = 123;

// Added in this order, these become images 0 to 4, the indexes the actions in the constructor use.
const char* const kAddGlyph[16] = {
    "................", "................", ".......gg.......", ".......gg.......", ".......gg.......",
    ".......gg.......", "..gggggggggggg..", "..gggggggggggg..", ".......gg.......", ".......gg.......",
    ".......gg.......", ".......gg.......", "................", "................", "................",
    "................"};
const char* const kDeleteGlyph[16] = {
    "................", "................", "..rr........rr..", "...rr......rr...", "....rr....rr....",
    ".....rr..rr.....", "......rrrr......", ".......rr.......", "......rrrr......", ".....rr..rr.....",
    "....rr....rr....", "...rr......rr...", "..rr........rr..", "................", "................",
    "................"};
const char* const kUpGlyph[16] = {
    "................", "................", ".......bb.......", "......bbbb......", ".....bbbbbb.....",
    "....bbbbbbbb....", "...bbbbbbbbbb...", "......bbbb......", "......bbbb......", "......bbbb......",
    "......bbbb......", "......bbbb......", "......bbbb......", "................", "................",
    "................"};
const char* const kDownGlyph[16] = {
    "................", "................", "......bbbb......", "......bbbb......", "......bbbb......",
    "......bbbb......", "......bbbb......", "......bbbb......", "...bbbbbbbbbb...", "....bbbbbbbb....",
    ".....bbbbbb.....", "......bbbb......", ".......bb.......", "................", "................",
    "................"};
const char* const kAddAllGlyph[16] = {
    "................", ".##########.....", ".#wwwwwwww#.....", ".#w######w#.....", ".#wwwwwwww#.....",
    ".#w######w#gg...", ".#wwwwwwww#gg...", ".#w######gggggg.", ".#wwwwwwwggggggg", ".##########gg...",
    "...........gg...", "................", "................", "................", "................",
    "................"};

// The caption of a format's row: its name, or its class name in angle brackets.
String ItemCaption(TkuvFormat* Format) {
  String name = Format->FormatName();
  // An unnamed format shows its class name in angle brackets, so it is never listed with an empty
  // caption.
  return name.empty() ? ::Format("<%s>", {Format->ClassName()}) : name;
}

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The first place of Word in Text (both lower case) from From on, standing as a whole word.
size_t FindWord(const std::string& Text, const std::string& Word, size_t From) {
  // For example, finding "uses" in "causes; uses a" first hits index 2, which is rejected because
  // 'a' precedes it. The next hit, at 8, has a space on both sides and is returned.
  for (size_t at = Text.find(Word, From); at != std::string::npos; at = Text.find(Word, at + 1)) {
    bool startOk = at == 0 || !IsIdentChar(Text[at - 1]);
    size_t end = at + Word.size();
    bool endOk = end >= Text.size() || !IsIdentChar(Text[end]);
    if (startOk && endOk) return at;
  }
  return std::string::npos;
}

}  // namespace

// ---- construction ----

TkuvFormatsEditor::TkuvFormatsEditor(TComponent* AOwner) : TToolbarDesignWindow(AOwner) {
  // FormCreate, at the end of the constructor, takes this size as the minimum tracking size.
  SetBounds(Left(), Top(), 165, 160);
  SetHelpContext(26150);
  SetKeyPreview(true);
  SetBorderIcons({biSystemMenu});

  imageList1_ = new TImageList(this);
  imageList1_->SetName("ImageList1");
  for (const auto* glyph : {kAddGlyph, kDeleteGlyph, kUpGlyph, kDownGlyph, kAddAllGlyph}) AddGlyph(imageList1_, glyph);

  actionList1_ = new TActionList(this);
  actionList1_->SetName("ActionList1");
  actionList1_->SetImages(imageList1_);
  // Each action is owned by the window. A null update handler leaves its enabled state to whoever
  // sets it, as SetOptions does for AddCmd.
  auto action = [&](const char* name, const char* caption, const char* hint, Integer image, TShortCut shortCut,
                    bool enabled, TNotifyEvent execute, TNotifyEvent update) {
    auto* a = new TAction(this);
    a->SetName(name);
    a->SetActionList(actionList1_);
    a->SetCaption(caption);
    a->SetHint(hint);
    a->SetImageIndex(image);
    a->SetShortCut(shortCut);
    a->SetEnabled(enabled);
    a->OnExecute = std::move(execute);
    a->OnUpdate = std::move(update);
    return a;
  };
  // Binds a member function to this window as a notify event. The destructor clears all these
  // events again.
  auto handler = [this](void (TkuvFormatsEditor::*m)(TObject*)) {
    return TNotifyEvent([this, m](TObject* s) { (this->*m)(s); });
  };
  // AddCmd has no update handler, so after construction only SetOptions changes whether it is
  // enabled.
  addCmd_ = action("AddCmd", "&Add", "Add New", 0, 45, true, handler(&TkuvFormatsEditor::AddClick), nullptr);
  deleteCmd_ = action("DeleteCmd", "&Delete", "Delete Selected", 1, 46, false,
                      handler(&TkuvFormatsEditor::DeleteClick), handler(&TkuvFormatsEditor::SelectionUpdate));
  moveUpCmd_ = action("MoveUpCmd", "Move &Up", "Move Selected Up", 2, 16422, false,
                      handler(&TkuvFormatsEditor::MoveUpClick), handler(&TkuvFormatsEditor::SelectionUpdate));
  moveDownCmd_ = action("MoveDownCmd", "Move Dow&n", "Move Selected Down", 3, 16424, false,
                        handler(&TkuvFormatsEditor::MoveDownClick), handler(&TkuvFormatsEditor::SelectionUpdate));
  selectAllCmd_ = action("SelectAllCmd", "&Select All", "", -1, 0, false, handler(&TkuvFormatsEditor::SelectAll1Click),
                         handler(&TkuvFormatsEditor::SelectAllCommandUpdate));
  addAllCmd_ = action("AddAllCmd", "Add All De&fault", "Add All Default Formats", 4, 32838, true,
                      handler(&TkuvFormatsEditor::AddAllClick), handler(&TkuvFormatsEditor::AddAllUpdate));

  addPopup_ = new TPopupMenu(this);
  addPopup_->SetName("AddPopup");
  AddMenuItem(addPopup_->Items(), addCmd_);
  // The caption-only item is refilled as a submenu of default classes each time its popup opens.
  AddMenuItem(addPopup_->Items(), nullptr, "Add Default")->SetTag(kAddDefaultTag);
  addPopup_->OnPopup = handler(&TkuvFormatsEditor::AddPopupPopup);

  popupMenu1_ = new TPopupMenu(this);
  popupMenu1_->SetName("PopupMenu1");
  TMenuItem* root = popupMenu1_->Items();
  AddMenuItem(root, addAllCmd_);
  AddMenuItem(root, addCmd_);
  AddMenuItem(root, nullptr, "Add Default")->SetTag(kAddDefaultTag);
  AddMenuItem(root, deleteCmd_);
  AddMenuItem(root, moveUpCmd_);
  AddMenuItem(root, moveDownCmd_);
  AddMenuItem(root, selectAllCmd_);
  AddMenuItem(root, nullptr, "-");
  // The design window's own entries: the tool bar and its button size.
  toolbarItem_ = AddMenuItem(root, nullptr, "&Toolbar");
  // The splitter follows the tool bar's visibility so no stray bar is left when the tool bar is
  // hidden.
  toolbarItem_->OnClick = [this](TObject*) {
    ToolBar1()->SetVisible(!ToolBar1()->Visible());
    splitter1_->SetVisible(ToolBar1()->Visible());
  };
  largeButtonsItem_ = AddMenuItem(root, nullptr, "Text &Labels");
  largeButtonsItem_->OnClick = [this](TObject*) { SetLargeButtons(!LargeButtons()); };
  // Refreshes the check marks, then fills this popup's own Add Default submenu by passing itself
  // on as Sender.
  popupMenu1_->OnPopup = [this](TObject* sender) {
    toolbarItem_->SetChecked(ToolBar1()->Visible());
    largeButtonsItem_->SetChecked(LargeButtons());
    AddPopupPopup(sender);
  };
  SetPopupMenu(popupMenu1_);

  TToolBar* bar = ToolBar1();
  bar->SetImages(imageList1_);
  bar->SetAlign(alTop);
  auto button = [&](TAction* a, TToolButtonStyle style) {
    auto* b = new TToolButton(this);
    b->SetParent(bar);
    b->SetStyle(style);
    if (a) b->SetAction(a);
    return b;
  };
  button(addAllCmd_, tbsButton)->SetName("AddAllButton");
  button(nullptr, tbsSeparator)->SetName("Separator1");
  addButton_ = button(addCmd_, tbsDropDown);
  addButton_->SetName("AddButton");
  addButton_->SetDropdownMenu(addPopup_);
  button(deleteCmd_, tbsButton)->SetName("DeleteButton");
  button(nullptr, tbsSeparator)->SetName("Separator2");
  button(moveUpCmd_, tbsButton)->SetName("MoveUpButton");
  button(moveDownCmd_, tbsButton)->SetName("MoveDownButton");
  // Buttons appear in the order created: Add All, separator, Add with its drop-down, Delete,
  // separator, Up and Down.
  bar->ArrangeButtons();

  splitter1_ = new TSplitter(this);
  splitter1_->SetName("Splitter1");
  splitter1_->SetAlign(alTop);
  // Placed directly below the tool bar; UpdateListView repositions it after the stored settings
  // are applied.
  splitter1_->SetBounds(0, bar->Height(), ClientWidth(), 3);
  splitter1_->SetParent(this);

  pageControl1_ = new TPageControl(this);
  pageControl1_->SetName("PageControl1");
  pageControl1_->SetParent(this);
  pageControl1_->SetAlign(alClient);
  pageControl1_->OnChange = handler(&TkuvFormatsEditor::PageControl1Change);
  // Both pages get identical report views wired to the same handlers. The handlers tell the views
  // apart by Sender or by the active page.
  auto page = [&](const char* name, const char* caption, const char* viewName) {
    auto* sheet = new TTabSheet(this);
    sheet->SetName(name);
    sheet->SetPageControl(pageControl1_);
    sheet->SetCaption(caption);
    auto* view = new TListView(this);
    view->SetName(viewName);
    view->SetParent(sheet);
    view->SetAlign(alClient);
    view->SetViewStyle(vsReport);
    view->SetShowColumnHeaders(false);
    view->SetColumnClick(false);
    view->SetMultiSelect(true);
    view->SetRowSelect(true);
    view->SetReadOnly(true);
    view->SetHideSelection(false);
    view->SetDragMode(dmAutomatic);
    view->OnChange = [this](TObject* s, TListItem* i, TItemChange c) { ListView1Change(s, i, c); };
    view->OnDragOver = [this](TObject* s, TObject* src, int x, int y, TDragState st, bool& a) {
      ListView1DragOver(s, src, x, y, st, a);
    };
    view->OnDragDrop = [this](TObject* s, TObject* src, int x, int y) { ListView1DragDrop(s, src, x, y); };
    view->OnKeyPress = [this](TObject* s, char& k) { ListView1KeyPress(s, k); };
    return std::pair(sheet, view);
  };
  // The first page is In and the second Out; Direction() depends on exactly this pairing.
  std::tie(tabSheet1_, listView1_) = page("TabSheet1", "In", "ListView1");
  std::tie(tabSheet2_, listView2_) = page("TabSheet2", "Out", "ListView2");
  pageControl1_->SetActivePage(tabSheet1_);

  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnResize = handler(&TkuvFormatsEditor::FormResize);
  OnKeyPress = [this](TObject* s, char& k) { FormKeyPress(s, k); };
  // Runs last, so the window registers only once fully built and records its final design size as
  // the minimum.
  FormCreate();
}

TMenuItem* TkuvFormatsEditor::AddMenuItem(TMenuItem* Parent, TAction* Action, const String& Caption) {
  auto* item = new TMenuItem(this);
  // An item bound to an action takes its caption, image and enabled state from it. Otherwise the
  // caption given, such as "-", is used.
  if (Action)
    item->SetAction(Action);
  else
    item->SetCaption(Caption);
  Parent->Add(item);
  return item;
}

void TkuvFormatsEditor::FormCreate() {
  if (!openEditors) openEditors = std::make_unique<std::vector<TkuvFormatsEditor*>>();
  openEditors->push_back(this);
  minWidth_ = Width();
  minHeight_ = Height();
}

TkuvFormatsEditor::~TkuvFormatsEditor() {
  // Removes every entry for this window, so CloseFormatsEditors can delete from the back and still
  // make progress.
  if (openEditors) std::erase(*openEditors, this);
  // The parts are freed after this object: they must not call its handlers any more.
  for (TListView* view : {listView1_, listView2_}) {
    view->OnChange = nullptr;
    view->OnDragOver = nullptr;
    view->OnDragDrop = nullptr;
    view->OnKeyPress = nullptr;
  }
  pageControl1_->OnChange = nullptr;
  addPopup_->OnPopup = nullptr;
  popupMenu1_->OnPopup = nullptr;
  for (int i = 0; i < actionList1_->ActionCount(); ++i)
    if (auto* a = dynamic_cast<TAction*>(actionList1_->Actions(i))) {
      a->OnExecute = nullptr;
      a->OnUpdate = nullptr;
    }
  OnClose = nullptr;
  OnResize = nullptr;
  OnKeyPress = nullptr;
}

// ---- opening ----

TkuvFormatsEditor* ShowFormatsEditorClass(IFormDesigner* Designer, TClass EditorClass, TkuvController* Controller,
                                          TkuvFormatsEditorOptions Options) {
  if (!openEditors) openEditors = std::make_unique<std::vector<TkuvFormatsEditor*>>();
  // An editor already open for the same designer and controller is shown and returned instead of a
  // second one.
  for (TkuvFormatsEditor* e : *openEditors)
    if (e->Designer() == Designer && e->controller_ == Controller) {
      e->Show();
      e->BringToFront();
      return e;
    }
  TkuvFormatsEditor* editor = nullptr;
  try {
    TComponent* made = EditorClass->CreateComponent(Application);
    editor = dynamic_cast<TkuvFormatsEditor*>(made);
    // A class that does not produce an editor is freed and yields null.
    if (!editor) {
      delete made;
      return nullptr;
    }
    editor->SetDesigner(Designer);
    editor->controller_ = Controller;
    std::unique_ptr<TkuvFormats> formats(Controller->CreateFormats());
    // The formats object exists only to supply its class name as the registry section. It is freed
    // at the end of this scope, and the section must be set before UpdateListView reads the
    // settings.
    editor->section_ = formats->ClassName();
    editor->SetCaption(Format("Editing %s formats", {Controller->Name()}));
    editor->SetOptions(Options);
    // Runs while the window is still hidden, so the stored active page is also restored.
    editor->UpdateListView();
    editor->Show();
  } catch (const std::exception&) {
    // Deleting the half-built editor also removes it from openEditors. The exception ends here and
    // the caller just gets null.
    delete editor;
    return nullptr;
  }
  return editor;
}

const std::vector<TkuvFormatsEditor*>& OpenFormatsEditors() {
  static const std::vector<TkuvFormatsEditor*> none;
  // A static empty list stands in when no editor has been created yet.
  return openEditors ? *openEditors : none;
}

void CloseFormatsEditors() {
  while (openEditors && !openEditors->empty()) delete openEditors->back();
  openEditors.reset();
}

// ---- state ----

void TkuvFormatsEditor::SetOptions(TkuvFormatsEditorOptions Value) {
  options_ = Value;
  addCmd_->SetEnabled(options_.Contains(feoAdd));
}

// The argument is ignored; only the options decide.
bool TkuvFormatsEditor::CanAdd(int) { return options_.Contains(feoAdd); }

TkuvDirection TkuvFormatsEditor::Direction() const {
  return pageControl1_->ActivePage() == tabSheet1_ ? dIn : dOut;
}

TListView* TkuvFormatsEditor::GetActiveListView() const { return Direction() == dIn ? listView1_ : listView2_; }

// Null when the controller is gone, for example after ComponentDeleted cleared it.
TkuvFormatList* TkuvFormatsEditor::GetActiveFormats() const {
  return controller_ ? controller_->FormatList(Direction()) : nullptr;
}

void TkuvFormatsEditor::GetActiveDefaultFormats(TStrings* List) const {
  if (controller_) controller_->GetDefaultFormats(Direction(), List);
}

std::vector<TClass> TkuvFormatsEditor::ActiveDefaultClasses() const {
  TStringList names;
  GetActiveDefaultFormats(&names);
  std::vector<TClass> classes;
  for (int i = 0; i < names.Count(); ++i)
    // A default named by a class that is not registered cannot be added: it is left out.
    if (TClass c = GetClass(names[i])) classes.push_back(c);
  return classes;
}

String TkuvFormatsEditor::GetRegKey() const {
  // Every formats class shares this key and keeps its own section, named by section_.
  return BaseRegistryKey() + "\\" + "Property Editors" + "\\Collection Editor";
}

void TkuvFormatsEditor::UpdateListView() {
  if (!controller_) return;
  // The lock keeps ListView1Change from posting selection updates for the item changes made below.
  LockState();
  try {
    // The stored settings are the user's last choice when the window was closed: applied
    // once, before the window first shows, so that later rebuilds keep what the user changed
    // since.
    if (!settingsApplied_) {
      settingsApplied_ = true;
      TRegIniFile ini(GetRegKey());
      SetBounds(Left(), Top(), ini.ReadInteger(section_, "Width", Width()),
                ini.ReadInteger(section_, "Height", Height()));
      ToolBar1()->SetVisible(ini.ReadBool(section_, "Toolbar", true));
      SetLargeButtons(ini.ReadBool(section_, "LargeButtons", false));
      // A window that is already showing keeps its current page.
      if (!Visible()) {
        int page = ini.ReadInteger(section_, "ActivePage", 0);
        if (page >= 0 && page < pageControl1_->PageCount()) pageControl1_->SetActivePageIndex(page);
      }
    }
    splitter1_->SetTop(ToolBar1()->Top() + ToolBar1()->Height());
    splitter1_->SetVisible(ToolBar1()->Visible());
    for (TListView* view : {listView1_, listView2_}) {
      // The single column fills the view, since column headers are hidden.
      if (view->Columns()->Count() == 0) view->Columns()->Add();
      view->Columns()->Items(0)->SetWidth(view->ClientWidth());
    }
    for (TkuvDirection d : {dIn, dOut}) {
      TListView* view = d == dIn ? listView1_ : listView2_;
      std::vector<void*> selected;
      for (int i = 0; i < view->Items()->Count(); ++i)
        if (view->Items()->Item(i)->Selected()) selected.push_back(view->Items()->Item(i)->Data());
      view->Items()->BeginUpdate();
      view->Items()->Clear();
      TkuvFormatList* list = controller_->FormatList(d);
      for (int i = 0; i < list->Count(); ++i) {
        TkuvFormat* f = list->GetFormat(i);
        // A format whose destruction has begun may still be in the list during a delete
        // notification, so it is skipped.
        if (f->ComponentState().Contains(csDestroying)) continue;
        TListItem* item = view->Items()->Add();
        item->SetCaption(ItemCaption(f));
        item->SetData(f);
      }
      for (int i = 0; i < view->Items()->Count(); ++i) {
        TListItem* item = view->Items()->Item(i);
        if (std::find(selected.begin(), selected.end(), item->Data()) != selected.end()) item->SetSelected(true);
      }
      view->Items()->EndUpdate();
    }
  } catch (...) {
    UnlockState();
    throw;
  }
  UnlockState();
}

// ---- selection ----

void TkuvFormatsEditor::SelectAll(bool Notify) {
  LockState();
  TListView* view = GetActiveListView();
  view->Items()->BeginUpdate();
  for (int i = 0; i < view->Items()->Count(); ++i) view->Items()->Item(i)->SetSelected(true);
  view->Items()->EndUpdate();
  UnlockState();
  // Callers pass false when they will push the selection once themselves after further changes.
  if (Notify) SetSelection();
}

void TkuvFormatsEditor::SelectNone(bool Notify) {
  LockState();
  TListView* view = GetActiveListView();
  view->Items()->BeginUpdate();
  for (int i = 0; i < view->Items()->Count(); ++i) view->Items()->Item(i)->SetSelected(false);
  view->Items()->EndUpdate();
  UnlockState();
  if (Notify) SetSelection();
}

void TkuvFormatsEditor::SetSelection() {
  // After one failure the window stops pushing selections and closes, instead of failing on every
  // change.
  if (selectionFailed_ || !controller_ || !Designer()) return;
  try {
    TListView* view = GetActiveListView();
    auto list = Designer()->CreateSelectionList();
    for (int i = 0; i < view->Items()->Count(); ++i) {
      TListItem* item = view->Items()->Item(i);
      if (item->Selected()) list->Add(MakeIPersistent(static_cast<TkuvFormat*>(item->Data())));
    }
    // An empty selection selects the controller itself, so the inspector never shows nothing.
    if (list->Count() > 0)
      Designer()->SetSelections(*list);
    else
      Designer()->SelectComponent(controller_);
  } catch (const std::exception&) {
    selectionFailed_ = true;
    Application->HandleException(this);
    Close();
  }
}

void TkuvFormatsEditor::GetSelection() {
  if (!controller_ || !Designer()) return;
  LockState();
  // Both views are cleared so the inactive page keeps no stale selection; the lock stops these
  // changes from being pushed back to the designer.
  listView1_->ClearSelection();
  listView2_->ClearSelection();
  auto list = Designer()->CreateSelectionList();
  Designer()->GetSelections(*list);
  TListView* view = GetActiveListView();
  for (int s = 0; s < list->Count(); ++s) {
    TPersistent* selected = ExtractPersistent(list->Items(s));
    for (int i = 0; i < view->Items()->Count(); ++i)
      if (view->Items()->Item(i)->Data() == selected) view->Items()->Item(i)->SetSelected(true);
  }
  UnlockState();
}

// WParam 1 asks for FormModified, and anything else for SetSelection; see AMDeferUpdate.
void TkuvFormatsEditor::PostDeferUpdate(WPARAM WParam) { PostMessage(Handle(), AM_DEFERUPDATE, WParam, 0); }

void TkuvFormatsEditor::ListView1Change(TObject*, TListItem*, TItemChange Change) {
  if (Change != ctState || lockCount_ != 0) return;
  MSG pending;
  // Only selection-state changes made outside a lock count. If a message is already pending,
  // nothing more is posted, so a burst of per-item changes leads to one SetSelection.
  if (!PeekMessage(&pending, Handle(), AM_DEFERUPDATE, AM_DEFERUPDATE, PM_NOREMOVE)) PostDeferUpdate(0);
}

void TkuvFormatsEditor::PageControl1Change(TObject*) { PostDeferUpdate(0); }

void TkuvFormatsEditor::AMDeferUpdate(TMessage& Message) {
  if (lockCount_ != 0) {
    // While locked, the request is reposted and retried once the lock is released.
    PostMessage(Handle(), AM_DEFERUPDATE, Message.WParam, Message.LParam);
    return;
  }
  if (Message.WParam == 1)
    FormModified();
  else
    SetSelection();
}

void TkuvFormatsEditor::Dispatch(TMessage& Message) {
  if (Message.Msg == AM_DEFERUPDATE) {
    AMDeferUpdate(Message);
    return;
  }
  TToolbarDesignWindow::Dispatch(Message);
}

void TkuvFormatsEditor::WMGetMinMaxInfo(TMessage& Message) {
  TToolbarDesignWindow::WMGetMinMaxInfo(Message);
  auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
  // minWidth_ is 0 until FormCreate ran, and then no minimum is imposed.
  if (info && minWidth_ > 0) info->ptMinTrackSize = POINT{minWidth_, minHeight_};
}

// ---- designer notifications ----

void TkuvFormatsEditor::Activated() {
  if (!controller_ || !Designer()) return;
  TMessage activate{WM_ACTIVATE, WA_ACTIVE, 0, 0};
  // Passes an activation on to the designer's form first, then pushes this window's selection so
  // the inspector shows its formats.
  Designer()->IsDesignMsg(Designer()->Form(), activate);
  SetSelection();
}

void TkuvFormatsEditor::FormModified() {
  if (controller_) UpdateListView();
  // The designer's selection is pulled in only when this window's designer is the active one.
  if (controller_ && ActiveDesigner() == Designer()) GetSelection();
}

void TkuvFormatsEditor::ComponentDeleted(IPersistent Item) {
  TPersistent* deleted = ExtractPersistent(Item);
  // The controller is gone or going, so controller_ is cleared before closing; FormClose then
  // writes no settings and selects nothing.
  if (!controller_ || deleted == controller_ || controller_->ComponentState().Contains(csDestroying)) {
    controller_ = nullptr;
    Close();
    return;
  }
  // A format of this controller: shown in one of the lists, or still naming the controller.
  bool listed = false;
  for (TListView* view : {listView1_, listView2_})
    for (int i = 0; i < view->Items()->Count(); ++i) listed = listed || view->Items()->Item(i)->Data() == deleted;
  auto* format = dynamic_cast<TkuvFormat*>(deleted);
  // The rebuild is deferred until after the delete notification returns; UpdateListView also skips
  // formats still being destroyed.
  if (listed || (format && format->Controller() == controller_)) PostDeferUpdate(1);
}

void TkuvFormatsEditor::FormClosed(TCustomForm* Form) {
  if (Designer() && Form == Designer()->Form()) {
    controller_ = nullptr;
    Close();
  }
}

// ---- window events ----

void TkuvFormatsEditor::FormClose(TObject*, TCloseAction& Action) {
  if (controller_) {
    Designer()->SelectComponent(controller_);
    TRegIniFile ini(GetRegKey());
    // Erasing first leaves only the keys written here in the section.
    ini.EraseSection(section_);
    ini.WriteInteger(section_, "Width", Width());
    ini.WriteInteger(section_, "Height", Height());
    ini.WriteBool(section_, "Toolbar", ToolBar1()->Visible());
    ini.WriteBool(section_, "LargeButtons", LargeButtons());
    ini.WriteInteger(section_, "ActivePage", pageControl1_->ActivePageIndex());
  }
  Action = caFree;
  // The lock stays held for good: from now on list changes post nothing, and deferred messages are
  // only reposted.
  LockState();
}

void TkuvFormatsEditor::FormResize(TObject*) {
  for (TListView* view : {listView1_, listView2_})
    if (view->Columns()->Count() > 0) view->Columns()->Items(0)->SetWidth(view->ClientWidth());
}

void TkuvFormatsEditor::FormKeyPress(TObject*, char& Key) {
  if (Key == '\r') ActivateInspector(0);
}

void TkuvFormatsEditor::ListView1KeyPress(TObject*, char& Key) {
  // Printable non-space characters are sent to the inspector and cleared, so the list view does
  // not also handle them.
  if (Key >= '!' && Key <= '~') {
    ActivateInspector(Key);
    Key = 0;
  }
}

// ---- adding ----

void TkuvFormatsEditor::CheckFormatAdd() {
  TComponent* owner = controller_ ? controller_->Owner() : nullptr;
  // The controller's owner is inline, as a frame's is, so no format is added there.
  if (owner && owner->ComponentState().Contains(csInline)) throw EDesignError(SCantAddToFrame);
}

TkuvFormat* TkuvFormatsEditor::NewFormat(TClass FormatClass) {
  // Owned by the controller's owner, the form, so the new format is stored with the form.
  auto* format = dynamic_cast<TkuvFormat*>(FormatClass->CreateComponent(controller_->Owner()));
  if (!format) throw EDesignError(FormatClass->ClassName() + " is not a format class");
  try {
    format->SetName(CreateUniqueName(controller_, format));
  } catch (...) {
    // A format without a name cannot stay on the form: the form file could not store it.
    delete format;
    throw;
  }
  // The format is given to the controller only once it has a name, so a failed naming leaves
  // nothing behind.
  format->SetController(controller_);
  return format;
}

void TkuvFormatsEditor::AddClick(TObject*) {
  if (!controller_) return;
  CheckFormatAdd();
  // Cleared before and after the rebuild, because UpdateListView restores the old selection; the
  // new item is then the only one selected.
  SelectNone(false);
  TkuvFormat* format = NewFormat(controller_->CustomizableFormatClass(Direction()));
  UpdateListView();
  SelectNone(false);
  TListView* view = GetActiveListView();
  LockState();
  for (int i = 0; i < view->Items()->Count(); ++i) {
    TListItem* item = view->Items()->Item(i);
    if (item->Data() != format) continue;
    item->SetSelected(true);
    item->SetFocused(true);
    item->MakeVisible(false);
  }
  UnlockState();
  // The selection is pushed once, after the locked changes, so the inspector shows the new format.
  SetSelection();
  Designer()->Modified();
  CorrectUsesClause();
}

void TkuvFormatsEditor::AddPopupPopup(TObject* Sender) {
  auto* menu = dynamic_cast<TPopupMenu*>(Sender);
  if (!menu) return;
  TMenuItem* addDefault = nullptr;
  for (int i = 0; i < menu->Items()->Count() && !addDefault; ++i)
    if (menu->Items()->Items(i)->Tag() == kAddDefaultTag) addDefault = menu->Items()->Items(i);
  if (!addDefault) return;
  // The submenu is rebuilt each time it opens. addDefaultClasses_ keeps the classes so each item's
  // Tag can index them in AddPopupItemClick.
  addDefault->Clear();
  addDefaultClasses_ = ActiveDefaultClasses();
  TkuvFormatList* active = GetActiveFormats();
  for (size_t n = 0; n < addDefaultClasses_.size(); ++n) {
    TClass c = addDefaultClasses_[n];
    // A sample is created only to read its FormatName and is freed at the end of the iteration.
    std::unique_ptr<TkuvFormat> sample(dynamic_cast<TkuvFormat*>(c->CreateComponent(this)));
    if (!sample) continue;
    auto* item = new TMenuItem(this);
    item->SetCaption(Format("%s (%s)", {sample->FormatName(), c->ClassName()}));
    item->SetTag(static_cast<Integer>(n));
    item->OnClick = [this](TObject* s) { AddPopupItemClick(s); };
    bool present = false;
    for (int i = 0; active && i < active->Count() && !present; ++i) {
      TkuvFormat* f = active->GetFormat(i);
      present = f->ClassType() == c && f->FormatName() == sample->FormatName();
    }
    // Disabled when a format of the same class and FormatName is already in the active list.
    item->SetEnabled(!present);
    addDefault->Add(item);
  }
  addDefault->SetEnabled(addDefault->Count() > 0);
}

void TkuvFormatsEditor::AddPopupItemClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item || !controller_ || item->Tag() < 0 || static_cast<size_t>(item->Tag()) >= addDefaultClasses_.size()) return;
  TClass c = addDefaultClasses_[static_cast<size_t>(item->Tag())];
  std::vector<TClass> current = ActiveDefaultClasses();
  // The page may have changed since the popup opened, so the class must still be a default of the
  // active direction.
  if (std::find(current.begin(), current.end(), c) == current.end()) return;
  CheckFormatAdd();
  NewFormat(c);
  UpdateListView();
  SelectNone(false);
  SetSelection();
  Designer()->Modified();
  CorrectUsesClause();
}

void TkuvFormatsEditor::AddAllClick(TObject*) {
  if (!controller_) return;
  CheckFormatAdd();
  TStringList names;
  GetActiveDefaultFormats(&names);
  TkuvFormatList* active = GetActiveFormats();
  int added = 0;
  // Adds each default class that has no format with exactly that class name. For defaults A and B
  // with A present, only B is added and added is 1.
  for (TClass c : ActiveDefaultClasses()) {
    bool present = false;
    for (int i = 0; i < active->Count() && !present; ++i) present = active->GetFormat(i)->ClassName() == c->ClassName();
    if (present) continue;
    NewFormat(c);
    ++added;
  }
  if (added > 0) {
    UpdateListView();
    SelectNone(false);
    SetSelection();
    Designer()->Modified();
    CorrectUsesClause();
  } else if (names.Count() > 0) {
    MessageDlg(SkuvOnlyOneDefaultFormat, mtInformation, {mbOK}, 0);
  }
}

void TkuvFormatsEditor::AddAllUpdate(TObject*) {
  TkuvFormatList* active = GetActiveFormats();
  bool missing = false;
  for (TClass c : ActiveDefaultClasses()) {
    bool present = false;
    for (int i = 0; active && i < active->Count() && !present; ++i)
      present = SameText(active->GetFormat(i)->ClassName(), c->ClassName());
    missing = missing || !present;
  }
  // Disabled when there are no defaults; this check compares class names without regard to case.
  addAllCmd_->SetEnabled(missing);
}

// ---- deleting and moving ----

void TkuvFormatsEditor::DeleteClick(TObject*) {
  if (!controller_) return;
  // The designer lets go of the formats before they are freed below.
  Designer()->SelectComponent(nullptr);
  TListView* view = GetActiveListView();
  TListItem* first = view->Selected();
  int index = first ? first->Index() : -1;
  std::vector<TkuvFormat*> doomed;
  for (int i = view->Items()->Count() - 1; i >= 0; --i)
    if (view->Items()->Item(i)->Selected()) doomed.push_back(static_cast<TkuvFormat*>(view->Items()->Item(i)->Data()));
  for (TkuvFormat* f : doomed) delete f;
  UpdateListView();
  // Reselects whichever item took the place of the first deleted one. With 5 items, deleting
  // indexes 3 and 4 leaves 3, and index 3 is clamped to 2.
  if (index >= view->Items()->Count()) index = view->Items()->Count() - 1;
  if (index >= 0) {
    LockState();
    view->Items()->Item(index)->SetSelected(true);
    UnlockState();
  }
  SetSelection();
  Designer()->Modified();
}

namespace {

void MoveFormat(TkuvFormatList* List, TkuvFormat* Format, int Target) {
  int from = List->IndexOf(Format);
  if (from < 0 || from == Target) return;
  // Target is an index into the list after Format was taken out.
  List->Delete(from);
  List->Insert(Target, Format);
}

}  // namespace

void TkuvFormatsEditor::MoveUpClick(TObject*) {
  TListView* view = GetActiveListView();
  TkuvFormatList* list = GetActiveFormats();
  int count = view->Items()->Count();
  // Nothing moves when no item is selected or when every item is.
  if (!list || view->SelCount() == 0 || view->SelCount() == count) return;
  int target = view->Selected()->Index();
  if (target > 0) --target;
  for (int i = 0; i < count; ++i) {
    TListItem* item = view->Items()->Item(i);
    if (!item->Selected()) continue;
    // Selected items gather into one block starting one above the first of them. From A B C D with
    // B and D selected, the list becomes B D A C.
    MoveFormat(list, static_cast<TkuvFormat*>(item->Data()), target);
    ++target;
  }
  GetSelection();
  Designer()->Modified();
}

void TkuvFormatsEditor::MoveDownClick(TObject*) {
  TListView* view = GetActiveListView();
  TkuvFormatList* list = GetActiveFormats();
  int count = view->Items()->Count();
  if (!list || view->SelCount() == 0 || view->SelCount() == count) return;
  int last = -1;
  for (int i = 0; i < count; ++i)
    if (view->Items()->Item(i)->Selected()) last = i;
  // Mirrors MoveUpClick from the bottom: the block ends one past the last selected item. From A B
  // C D with A and C selected, the list becomes B D A C.
  int target = last < count - 1 ? last + 1 : last;
  for (int i = count - 1; i >= 0; --i) {
    TListItem* item = view->Items()->Item(i);
    if (!item->Selected()) continue;
    MoveFormat(list, static_cast<TkuvFormat*>(item->Data()), target);
    --target;
  }
  GetSelection();
  Designer()->Modified();
}

void TkuvFormatsEditor::SelectionUpdate(TObject* Sender) {
  TListView* view = GetActiveListView();
  int count = view->Items()->Count();
  bool enabled = view->SelCount() > 0;
  if (Sender == deleteCmd_) {
    enabled = enabled && options_.Contains(feoDelete);
  } else if (Sender == moveUpCmd_) {
    // The first item exists here because SelCount being above 0 was checked first; the same holds
    // for the last item below.
    enabled = enabled && options_.Contains(feoMove) && !view->Items()->Item(0)->Selected();
  } else if (Sender == moveDownCmd_) {
    enabled = enabled && options_.Contains(feoMove) && !view->Items()->Item(count - 1)->Selected();
  }
  if (auto* action = dynamic_cast<TAction*>(Sender)) action->SetEnabled(enabled);
}

void TkuvFormatsEditor::SelectAllCommandUpdate(TObject*) {
  selectAllCmd_->SetEnabled(GetActiveListView()->Items()->Count() > 0);
}

void TkuvFormatsEditor::SelectAll1Click(TObject*) { SelectAll(true); }

void TkuvFormatsEditor::ListView1DragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState, bool& Accept) {
  auto* view = dynamic_cast<TListView*>(Sender);
  TListItem* item = view ? view->GetItemAt(X, Y) : nullptr;
  // Accepted only within the active view, over an item that is not itself being dragged.
  Accept = item && Source == GetActiveListView() && Sender == Source && !item->Selected();
}

void TkuvFormatsEditor::ListView1DragDrop(TObject* Sender, TObject*, int X, int Y) {
  auto* view = dynamic_cast<TListView*>(Sender);
  TkuvFormatList* list = GetActiveFormats();
  TListItem* item = view ? view->GetItemAt(X, Y) : nullptr;
  if (!item || !list || item->Selected()) return;
  auto* dropFormat = static_cast<TkuvFormat*>(item->Data());
  std::vector<TkuvFormat*> moved;
  // Collected in list order, so the moved block keeps its order whatever the view shows.
  for (int i = 0; i < list->Count(); ++i) {
    TkuvFormat* f = list->GetFormat(i);
    for (int j = 0; j < view->Items()->Count(); ++j)
      if (view->Items()->Item(j)->Selected() && view->Items()->Item(j)->Data() == f) moved.push_back(f);
  }
  if (moved.empty()) return;
  // The moved formats stay together in their order: after the drop item when the first of
  // them came from above it (a drag downwards), before it otherwise.
  bool after = list->IndexOf(moved.front()) < list->IndexOf(dropFormat);
  for (TkuvFormat* f : moved) list->Remove(f);
  // Taken after the removal, so the index counts only the formats that stay.
  int at = list->IndexOf(dropFormat) + (after ? 1 : 0);
  for (TkuvFormat* f : moved) list->Insert(at++, f);
  GetSelection();
  Designer()->Modified();
}

// ---- the uses clause ----

void TkuvFormatsEditor::CorrectUsesClause() {
  if (!controller_ || !Designer() || !Designer()->Form()) return;
  auto hasEvent = [](TkuvFormatList* list, const char* event) {
    for (int i = 0; i < list->Count(); ++i)
      if (list->GetFormat(i)->ClassType()->FindProperty(event)) return true;
    return false;
  };
  // The unit is changed only if some In format has an OnSetData property or some Out format an
  // OnGetData property.
  if (!hasEvent(controller_->FormatList(dIn), "OnSetData") && !hasEvent(controller_->FormatList(dOut), "OnGetData"))
    return;
  TModuleInterface* module = ToolServices()->GetModuleInterface(Designer()->Form()->Name());
  TEditorInterface* editor = module ? module->GetEditorInterface() : nullptr;
  if (!editor) return;
  std::string source;
  {
    auto reader = editor->CreateReader();
    char window[50];
    for (int pos = 0;;) {
      // Reads the source in 50-byte pieces until nothing more comes back.
      int n = reader->GetText(pos, window, sizeof window);
      if (n <= 0) break;
      source.append(window, static_cast<size_t>(n));
      pos += n;
    }
  }
  std::string lower = source;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t uses = FindWord(lower, "uses", 0);
  size_t include = lower.find("#include");
  // A C++ unit includes headers instead.
  if (uses == std::string::npos || (include != std::string::npos && include < uses)) return;
  size_t end = lower.find(';', uses);
  if (end == std::string::npos) return;
  // For example, "uses Windows, Forms;" gives " windows, forms". Lacking activex, the text goes in
  // at the semicolon, giving "uses Windows, Forms, ActiveX;".
  std::string clause = lower.substr(uses + 4, end - uses - 4);
  if (FindWord(clause, "activex", 0) != std::string::npos) return;
  auto writer = editor->CreateWriter();
  // The writer copies the source up to the semicolon, then inserts the unit name there.
  writer->CopyTo(static_cast<int>(end));
  writer->Insert(SkuvActiveXUses);
}
