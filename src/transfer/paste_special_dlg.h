// The Paste Special dialog of a controller: its persistent settings (TkuvPasteSpecialDlg,
// the controller's PasteSpecialDlg property) and the wrapper that fills the system dialog's
// record for one run (TkuvPasteSpclDlg) from the controller's acceptable formats.
//
// Main thread only; the dialog runs a modal message loop, so anything may happen while
// Execute runs (the wrapper keeps its own copies of what the record points to).
#pragma once

#include <vector>

#include "com/unknown.h"
#include "ole/ole_interfaces.h"
#include "ole/paste_special.h"
#include "rtl/strings.h"
#include "vcl/component.h"

class TkuvController;

// One line of ClsidExclude as a class identifier: the line without surrounding blanks,
// converted as a wide string. S_FALSE for a blank line (it names no class), CO_E_CLASSSTRING
// for a line that is not a class identifier.
HRESULT ClsidFromExcludeLine(const String& Line, CLSID* Clsid);

// Settings of the Paste Special dialog; owned by its controller.
class TkuvPasteSpecialDlg : public TPersistent {
  KUV_CLASS(TkuvPasteSpecialDlg, TPersistent)
 public:
  explicit TkuvPasteSpecialDlg(TkuvController* Controller);
  ~TkuvPasteSpecialDlg() override;
  static void Publish(TPublisher<TkuvPasteSpecialDlg>& p);

  // From another TkuvPasteSpecialDlg: every setting and the ClsidExclude lines.
  void Assign(TPersistent* Source) override;
  TkuvController* Controller() const { return controller_; }

  bool AutoCenter() const { return autoCenter_; }
  void SetAutoCenter(bool Value) { autoCenter_ = Value; }
  const String& Caption() const { return caption_; }
  void SetCaption(const String& Value) { caption_ = Value; }
  bool ShowHelp() const { return showHelp_; }
  void SetShowHelp(bool Value) { showHelp_ = Value; }
  bool SelectPaste() const { return selectPaste_; }
  void SetSelectPaste(bool Value) { selectPaste_ = Value; }
  bool SelectPasteLink() const { return selectPasteLink_; }
  void SetSelectPasteLink(bool Value) { selectPasteLink_ = Value; }
  bool DisableDisplayAsIcon() const { return disableDisplayAsIcon_; }
  void SetDisableDisplayAsIcon(bool Value) { disableDisplayAsIcon_ = Value; }
  bool HideChangeIcon() const { return hideChangeIcon_; }
  void SetHideChangeIcon(bool Value) { hideChangeIcon_ = Value; }
  bool StayOnClipboardChange() const { return stayOnClipboardChange_; }
  void SetStayOnClipboardChange(bool Value) { stayOnClipboardChange_ = Value; }
  bool NoRefreshDataObject() const { return noRefreshDataObject_; }
  void SetNoRefreshDataObject(bool Value) { noRefreshDataObject_ = Value; }
  // Class ids in registry form ("{...}"), one per line; setting copies the lines.
  TStrings* ClsidExclude() const { return clsidExclude_; }
  void SetClsidExclude(TStrings* Value);
  // The PSF_ bits of the Boolean settings that are true.
  DWORD Flags() const;

 protected:
  TPersistent* GetOwner() override;

 private:
  TkuvController* controller_;
  bool autoCenter_ = true;
  String caption_;
  bool showHelp_ = false;
  bool selectPaste_ = true;
  bool selectPasteLink_ = false;
  bool disableDisplayAsIcon_ = true;
  bool hideChangeIcon_ = true;
  bool stayOnClipboardChange_ = false;
  bool noRefreshDataObject_ = true;
  TStringList* clsidExclude_;
};

// The common part of an OLE UI dialog wrapper.
class TkuvOleUIDlg : public TComponent {
  KUV_CLASS(TkuvOleUIDlg, TComponent)
 public:
  explicit TkuvOleUIDlg(TComponent* AOwner) : TComponent(AOwner) {}

  bool AutoCenter() const { return autoCenter_; }
  void SetAutoCenter(bool Value) { autoCenter_ = Value; }
  const String& Caption() const { return caption_; }
  void SetCaption(const String& Value) { caption_ = Value; }
  DWORD Flags() const { return flags_; }
  void SetFlags(DWORD Value) { flags_ = Value; }

  // Shows the dialog; true when the user confirmed it.
  virtual bool Execute() = 0;

 private:
  bool autoCenter_ = true;
  String caption_;
  DWORD flags_ = 0;
};

class TkuvFormatList;

// One run of the system Paste Special dialog for a controller and a data object. Owned by
// the controller; made and destroyed by ExecutePasteSpecial.
class TkuvPasteSpclDlg : public TkuvOleUIDlg {
  KUV_CLASS(TkuvPasteSpclDlg, TkuvOleUIDlg)
 public:
  // Fills the record from the controller's settings and acceptable list; raises the
  // platform's OLE error for a malformed ClsidExclude line.
  TkuvPasteSpclDlg(TkuvController* Controller, const ComPtr<IDataObject>& DataObject);
  ~TkuvPasteSpclDlg() override;

  // OleUIPasteSpecialA answers OLEUI_OK.
  bool Execute() override;
  // One entry per format of List, in order (with link types for formats that have one).
  virtual void FillFormats(const TkuvFormatList* List);

  // The record as the dialog gets and returns it.
  const OLEUIPASTESPECIALA& Record() const { return record_; }
  const std::vector<OLEUIPASTEENTRYA>& Entries() const { return entries_; }
  const std::vector<CLSID>& ClsidExcludeList() const { return clsids_; }
  const UINT* LinkTypes() const { return linkTypes_; }
  // What the last OleUIPasteSpecialA call answered (0 before Execute).
  UINT DialogResult() const { return dialogResult_; }

 private:
  void FillCommonInfo();
  void FillClsidExclude(TStrings* Lines);
  static UINT CenteringHook(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

  OLEUIPASTESPECIALA record_;
  std::vector<OLEUIPASTEENTRYA> entries_;
  // The texts the entries point to, kept for the dialog's lifetime.
  std::vector<String> names_;
  std::vector<String> results_;
  std::vector<CLSID> clsids_;
  UINT linkTypes_[PS_MAXLINKTYPES];
  String caption_;
  ComPtr<IDataObject> dataObject_;
  UINT dialogResult_ = 0;
};
