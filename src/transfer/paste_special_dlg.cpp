/*
 * Implements the persistent Paste Special settings and the wrapper that runs OleUIPasteSpecialA
 * once. The settings object publishes its properties with their defaults, copies them in Assign
 * and turns its Boolean settings into PSF_ bits. The wrapper's constructor copies those settings
 * and then fills the OLEUIPASTESPECIALA record: the common fields, one entry per acceptable format
 * with its link type, the excluded class ids and the source data object. Execute hands the record
 * to the dialog, and CenteringHook centers the dialog when AutoCenter is set. The record's text
 * and array pointers point into strings and vectors the wrapper owns.
 */
#include "transfer/paste_special_dlg.h"

#include <algorithm>

#include "rtl/codepage.h"
#include "rtl/sysutils.h"
#include "transfer/controller.h"
#include "vcl/forms.h"

// ---- TkuvPasteSpecialDlg ----

TkuvPasteSpecialDlg::TkuvPasteSpecialDlg(TkuvController* Controller)
    : controller_(Controller), clsidExclude_(new TStringList) {}

// The list was made in the constructor and belongs to this object alone.
TkuvPasteSpecialDlg::~TkuvPasteSpecialDlg() { delete clsidExclude_; }

void TkuvPasteSpecialDlg::Publish(TPublisher<TkuvPasteSpecialDlg>& p) {
  // Each Default value equals the field's initializer in the class declaration.
  p.BoolProp("AutoCenter", &TkuvPasteSpecialDlg::AutoCenter, &TkuvPasteSpecialDlg::SetAutoCenter).Default(true);
  p.StrProp("Caption", &TkuvPasteSpecialDlg::Caption, &TkuvPasteSpecialDlg::SetCaption);
  p.ObjectProp("ClsidExclude", &TkuvPasteSpecialDlg::ClsidExclude, &TkuvPasteSpecialDlg::SetClsidExclude);
  p.BoolProp("DisableDisplayAsIcon", &TkuvPasteSpecialDlg::DisableDisplayAsIcon,
             &TkuvPasteSpecialDlg::SetDisableDisplayAsIcon)
      .Default(true);
  p.BoolProp("HideChangeIcon", &TkuvPasteSpecialDlg::HideChangeIcon, &TkuvPasteSpecialDlg::SetHideChangeIcon)
      .Default(true);
  p.BoolProp("NoRefreshDataObject", &TkuvPasteSpecialDlg::NoRefreshDataObject,
             &TkuvPasteSpecialDlg::SetNoRefreshDataObject)
      .Default(true);
  p.BoolProp("SelectPaste", &TkuvPasteSpecialDlg::SelectPaste, &TkuvPasteSpecialDlg::SetSelectPaste).Default(true);
  p.BoolProp("SelectPasteLink", &TkuvPasteSpecialDlg::SelectPasteLink, &TkuvPasteSpecialDlg::SetSelectPasteLink)
      .Default(false);
  p.BoolProp("ShowHelp", &TkuvPasteSpecialDlg::ShowHelp, &TkuvPasteSpecialDlg::SetShowHelp).Default(false);
  p.BoolProp("StayOnClipboardChange", &TkuvPasteSpecialDlg::StayOnClipboardChange,
             &TkuvPasteSpecialDlg::SetStayOnClipboardChange)
      .Default(false);
}

void TkuvPasteSpecialDlg::Assign(TPersistent* Source) {
  if (auto* source = dynamic_cast<TkuvPasteSpecialDlg*>(Source)) {
    autoCenter_ = source->autoCenter_;
    caption_ = source->caption_;
    showHelp_ = source->showHelp_;
    selectPaste_ = source->selectPaste_;
    selectPasteLink_ = source->selectPasteLink_;
    disableDisplayAsIcon_ = source->disableDisplayAsIcon_;
    hideChangeIcon_ = source->hideChangeIcon_;
    stayOnClipboardChange_ = source->stayOnClipboardChange_;
    noRefreshDataObject_ = source->noRefreshDataObject_;
    // The setter copies the source's lines instead of sharing its list object.
    SetClsidExclude(source->clsidExclude_);
    return;
  }
  // Any other kind of source goes to the base class's Assign.
  TPersistent::Assign(Source);
}

void TkuvPasteSpecialDlg::SetClsidExclude(TStrings* Value) {
  // Without this check, Clear would empty the very list that is about to be copied.
  if (Value == clsidExclude_) return;
  clsidExclude_->Clear();
  if (Value) clsidExclude_->AddStrings(*Value);
}

DWORD TkuvPasteSpecialDlg::Flags() const {
  DWORD flags = 0;
  if (showHelp_) flags |= PSF_SHOWHELP;
  if (selectPaste_) flags |= PSF_SELECTPASTE;
  if (selectPasteLink_) flags |= PSF_SELECTPASTELINK;
  if (disableDisplayAsIcon_) flags |= PSF_DISABLEDISPLAYASICON;
  if (hideChangeIcon_) flags |= PSF_HIDECHANGEICON;
  if (stayOnClipboardChange_) flags |= PSF_STAYONCLIPBOARDCHANGE;
  if (noRefreshDataObject_) flags |= PSF_NOREFRESHDATAOBJECT;
  return flags;
}

TPersistent* TkuvPasteSpecialDlg::GetOwner() { return controller_; }

// ---- TkuvPasteSpclDlg ----

TkuvPasteSpclDlg::TkuvPasteSpclDlg(TkuvController* Controller, const ComPtr<IDataObject>& DataObject)
    : TkuvOleUIDlg(Controller), record_{}, linkTypes_{} {
  // The settings must be copied into the base-class fields before FillCommonInfo, which reads them
  // back through Flags() and Caption().
  TkuvPasteSpecialDlg* settings = Controller->PasteSpecialDlg();
  SetAutoCenter(settings->AutoCenter());
  SetCaption(settings->Caption());
  SetFlags(settings->Flags());
  FillCommonInfo();
  FillFormats(Controller->AcceptableList());
  FillClsidExclude(settings->ClsidExclude());
  dataObject_ = DataObject;
  record_.lpSrcDataObj = dataObject_.get();
  // The record's raw pointer holds its own reference besides dataObject_; the Release in the
  // destructor balances it.
  if (record_.lpSrcDataObj) record_.lpSrcDataObj->AddRef();
}

TkuvPasteSpclDlg::~TkuvPasteSpclDlg() {
  // The dialog may have put the clipboard's newer data object into the record.
  if (record_.lpSrcDataObj) record_.lpSrcDataObj->Release();
}

void TkuvPasteSpclDlg::FillCommonInfo() {
  record_.cbStruct = sizeof(OLEUIPASTESPECIALA);
  record_.dwFlags = Flags();
  record_.hWndOwner = Application->Handle();
  // The caption is copied into the wrapper so that lpszCaption points into a string the wrapper
  // owns. An empty caption passes a null pointer instead.
  caption_ = Caption();
  record_.lpszCaption = caption_.empty() ? nullptr : caption_.c_str();
  record_.lpfnHook = &TkuvPasteSpclDlg::CenteringHook;
  // lCustData carries this wrapper so that the static hook can find its settings.
  record_.lCustData = reinterpret_cast<LPARAM>(this);
}

void TkuvPasteSpclDlg::FillFormats(const TkuvFormatList* List) {
  entries_.clear();
  names_.clear();
  results_.clear();
  // FillFormats is virtual and may run more than once, so it first clears every array it fills.
  std::fill(std::begin(linkTypes_), std::end(linkTypes_), 0u);
  int count = List ? List->Count() : 0;
  // The texts first, so that the pointers into them stay put.
  for (int i = 0; i < count; ++i) {
    // A format that is not a TkuvInCustomFormat gets empty name and result texts.
    auto* format = dynamic_cast<TkuvInCustomFormat*>(List->GetFormat(i));
    names_.push_back(format ? format->PasteSpecialName() : String());
    results_.push_back(format ? format->PasteSpecialResult() : String());
  }
  int highestLinkType = 0;
  for (int i = 0; i < count; ++i) {
    TkuvFormat* format = List->GetFormat(i);
    OLEUIPASTEENTRYA entry{};
    entry.fmtetc = format->FormatEtc();
    entry.lpstrFormatName = names_[static_cast<size_t>(i)].c_str();
    entry.lpstrResultText = results_[static_cast<size_t>(i)].c_str();
    if (auto* in = dynamic_cast<TkuvInCustomFormat*>(format)) {
      entry.dwFlags = in->PasteSpecialOleFlags();
      int k = in->PasteSpecialLinkType();
      // A link type k in 1..PS_MAXLINKTYPES sets bit k-1 of the entry's flags and stores the
      // format's clipboard format in slot k-1. For example, k = 3 sets 0x4 and linkTypes_[2]. Any
      // other value, including 0, adds no link type.
      if (k >= 1 && k <= PS_MAXLINKTYPES) {
        entry.dwFlags |= 1u << (k - 1);
        linkTypes_[k - 1] = format->ClipFormat();
        highestLinkType = std::max(highestLinkType, k);
      }
    }
    entries_.push_back(entry);
  }
  record_.arrPasteEntries = entries_.empty() ? nullptr : entries_.data();
  record_.cPasteEntries = static_cast<int>(entries_.size());
  // cLinkTypes is the highest slot used, so any lower slot no format claimed stays 0 from the fill
  // above.
  record_.arrLinkTypes = highestLinkType > 0 ? linkTypes_ : nullptr;
  record_.cLinkTypes = highestLinkType;
}

HRESULT ClsidFromExcludeLine(const String& Line, CLSID* Clsid) {
  String line = Trim(Line);
  // Blank lines (a trailing line break in the form file) name no class.
  if (line.empty()) return S_FALSE;
  return CLSIDFromString(AnsiToWide(line), Clsid);
}

void TkuvPasteSpclDlg::FillClsidExclude(TStrings* Lines) {
  clsids_.clear();
  for (int i = 0; Lines && i < Lines->Count(); ++i) {
    CLSID clsid;
    // OleCheck passes S_FALSE through because it is not a failure, so blank lines are skipped. A
    // failing HRESULT raises and stops the fill.
    if (OleCheck(ClsidFromExcludeLine(Lines->Strings(i), &clsid)) == S_FALSE) continue;
    clsids_.push_back(clsid);
  }
  record_.lpClsidExclude = clsids_.empty() ? nullptr : clsids_.data();
  record_.cClsidExclude = static_cast<UINT>(clsids_.size());
}

bool TkuvPasteSpclDlg::Execute() {
  // The modal dialog may change record_, for example its lpSrcDataObj, and its answer is kept in
  // dialogResult_.
  dialogResult_ = OleUIPasteSpecialA(&record_);
  return dialogResult_ == OLEUI_OK;
}

UINT TkuvPasteSpclDlg::CenteringHook(HWND Wnd, UINT Msg, WPARAM, LPARAM LParam) {
  // Other messages answer 0, which leaves them to the dialog's own handling.
  if (Msg != WM_INITDIALOG) return 0;
  auto* record = reinterpret_cast<OLEUIPASTESPECIALA*>(LParam);
  // For WM_INITDIALOG the hook's lParam is the record given to the dialog, and its lCustData names
  // this wrapper.
  auto* dialog = record ? reinterpret_cast<TkuvPasteSpclDlg*>(record->lCustData) : nullptr;
  if (dialog && dialog->AutoCenter()) {
    // When the hooked window is a child window, its parent is moved instead.
    HWND window = (GetWindowLong(Wnd, GWL_STYLE) & WS_CHILD) ? GetParent(Wnd) : Wnd;
    RECT r;
    GetWindowRect(window, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    // The window is placed at the middle of the screen; for example, a 400-pixel-wide window on a
    // 1920-pixel screen gets x = (1920 - 400) / 2 = 760.
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return 1;
}
