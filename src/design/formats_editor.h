// The formats editor: the design window in which a developer edits a controller's in and out
// format lists (add, add the defaults, delete, reorder by buttons or by dragging), with its
// selection kept in step with the form designer so that the Object Inspector shows the
// selected formats.
#pragma once

#include <vector>

#include "ide/form_designer.h"
#include "kuvCntrr.h"
#include "vcl/comctrls.h"
#include "vcl/extctrls.h"
#include "vcl/imglist.h"
#include "vcl/menus.h"

enum TkuvFormatsEditorOption { feoAdd, feoDelete, feoMove };
using TkuvFormatsEditorOptions = TSet<TkuvFormatsEditorOption>;

// Posted to the editor's window to synchronise with the designer once internal updates are
// done: WParam 1 for FormModified, 0 for SetSelection.
constexpr UINT AM_DEFERUPDATE = WM_USER + 100;

// The text appended to a unit's uses clause when a user-defined format needs the OLE unit,
// and the message of "Add All Default" when every default format is there already.
extern const char* const SkuvActiveXUses;
extern const char* const SkuvOnlyOneDefaultFormat;

// Owned by the application; freed when closed. One per pair of designer and controller.
class TkuvFormatsEditor : public TToolbarDesignWindow {
  KUV_CLASS(TkuvFormatsEditor, TToolbarDesignWindow)
 public:
  explicit TkuvFormatsEditor(TComponent* AOwner);
  ~TkuvFormatsEditor() override;

  // ---- design notifications ----
  void ComponentDeleted(IPersistent Item) override;
  void FormClosed(TCustomForm* Form) override;
  void FormModified() override;
  void Activated() override;
  // Whether a format may be added at Index (feoAdd).
  virtual bool CanAdd(int Index);

  TkuvController* Controller() const { return controller_; }
  TkuvFormatsEditorOptions Options() const { return options_; }
  void SetOptions(TkuvFormatsEditorOptions Value);
  const String& SettingsSection() const { return section_; }
  // dIn while the "In" page is active.
  TkuvDirection Direction() const;
  TListView* GetActiveListView() const;
  TkuvFormatList* GetActiveFormats() const;
  void GetActiveDefaultFormats(TStrings* List) const;
  // Refills both list views from the controller's lists, keeping the selected formats.
  void UpdateListView();
  // Designer to list, and list to designer.
  void GetSelection();
  void SetSelection();
  void SelectAll(bool Notify);
  void SelectNone(bool Notify);
  // Raises the environment's frame error when the controller sits on an inline frame.
  void CheckFormatAdd();
  // Adds ", ActiveX" to the form unit's uses clause when a user-defined format needs it.
  void CorrectUsesClause();
  // The registry key of the window settings (below HKEY_CURRENT_USER).
  String GetRegKey() const;
  void LockState() { ++lockCount_; }
  void UnlockState() { --lockCount_; }
  int LockCount() const { return lockCount_; }

  // ---- the window's parts ----
  TSplitter* Splitter1() const { return splitter1_; }
  TPageControl* PageControl1() const { return pageControl1_; }
  TTabSheet* TabSheet1() const { return tabSheet1_; }
  TTabSheet* TabSheet2() const { return tabSheet2_; }
  TListView* ListView1() const { return listView1_; }
  TListView* ListView2() const { return listView2_; }
  TImageList* ImageList1() const { return imageList1_; }
  TActionList* ActionList1() const { return actionList1_; }
  TAction* AddCmd() const { return addCmd_; }
  TAction* DeleteCmd() const { return deleteCmd_; }
  TAction* MoveUpCmd() const { return moveUpCmd_; }
  TAction* MoveDownCmd() const { return moveDownCmd_; }
  TAction* SelectAllCmd() const { return selectAllCmd_; }
  TAction* AddAllCmd() const { return addAllCmd_; }
  TPopupMenu* PopupMenu1() const { return popupMenu1_; }
  TPopupMenu* AddPopup() const { return addPopup_; }
  TToolButton* AddButton() const { return addButton_; }

  // ---- handlers ----
  void AddClick(TObject* Sender);
  void AddAllClick(TObject* Sender);
  void AddAllUpdate(TObject* Sender);
  void AddPopupPopup(TObject* Sender);
  void AddPopupItemClick(TObject* Sender);
  void DeleteClick(TObject* Sender);
  void MoveUpClick(TObject* Sender);
  void MoveDownClick(TObject* Sender);
  void SelectionUpdate(TObject* Sender);
  void SelectAll1Click(TObject* Sender);
  void SelectAllCommandUpdate(TObject* Sender);
  void ListView1Change(TObject* Sender, TListItem* Item, TItemChange Change);
  void ListView1DragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept);
  void ListView1DragDrop(TObject* Sender, TObject* Source, int X, int Y);
  void ListView1KeyPress(TObject* Sender, char& Key);
  void PageControl1Change(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormResize(TObject* Sender);
  void FormKeyPress(TObject* Sender, char& Key);

 protected:
  void Dispatch(TMessage& Message) override;
  void WMGetMinMaxInfo(TMessage& Message) override;
  void AMDeferUpdate(TMessage& Message);

 private:
  friend TkuvFormatsEditor* ShowFormatsEditorClass(IFormDesigner*, TClass, TkuvController*, TkuvFormatsEditorOptions);
  void FormCreate();
  // A new format of FormatClass on the controller's form, named and attached; freed again
  // when no name can be given to it.
  TkuvFormat* NewFormat(TClass FormatClass);
  // The default format classes of the active page that are registered, in order.
  std::vector<TClass> ActiveDefaultClasses() const;
  void PostDeferUpdate(WPARAM WParam);
  TMenuItem* AddMenuItem(TMenuItem* Parent, TAction* Action, const String& Caption = String());

  TkuvController* controller_ = nullptr;
  TkuvFormatsEditorOptions options_;
  String section_;
  int lockCount_ = 0;
  bool selectionFailed_ = false;
  bool settingsApplied_ = false;
  int minWidth_ = 0;
  int minHeight_ = 0;
  // The classes the "Add Default" sub-items stand for (a sub-item's Tag is its index here).
  std::vector<TClass> addDefaultClasses_;

  TSplitter* splitter1_;
  TPageControl* pageControl1_;
  TTabSheet* tabSheet1_;
  TTabSheet* tabSheet2_;
  TListView* listView1_;
  TListView* listView2_;
  TImageList* imageList1_;
  TActionList* actionList1_;
  TAction* addCmd_;
  TAction* deleteCmd_;
  TAction* moveUpCmd_;
  TAction* moveDownCmd_;
  TAction* selectAllCmd_;
  TAction* addAllCmd_;
  TPopupMenu* popupMenu1_;
  TPopupMenu* addPopup_;
  TToolButton* addButton_;
  TMenuItem* toolbarItem_;
  TMenuItem* largeButtonsItem_;
};

// Opens (or brings forward) the formats editor of Controller for Designer, made of
// EditorClass (TkuvFormatsEditor or a descendant). Nil when the editor could not be built.
TkuvFormatsEditor* ShowFormatsEditorClass(IFormDesigner* Designer, TClass EditorClass, TkuvController* Controller,
                                          TkuvFormatsEditorOptions Options);
// The open editors, oldest first.
const std::vector<TkuvFormatsEditor*>& OpenFormatsEditors();
// Frees every open editor and forgets the list (the unit's finalization).
void CloseFormatsEditors();
