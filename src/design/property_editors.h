// The controller's component editor and the package's property editors.
#pragma once

#include "ide/design_intf.h"

// "&Formats Editor..." in the controller's context menu: opens the formats editor.
class TkuvControllerComponentEditor : public TComponentEditor {
 public:
  using TComponentEditor::TComponentEditor;
  void ExecuteVerb(int Index) override;
  String GetVerb(int Index) override;
  int GetVerbCount() override;
};

// A controller's Control: offers only the form's controls of the controller's control class.
class TkuvControlProperty : public TComponentProperty {
 public:
  using TComponentProperty::TComponentProperty;
  void GetValues(const TGetStrProc& Proc) override;
};

// A controller's Formats: a "..." button that opens the formats editor.
class TkuvFormatsProperty : public TClassProperty {
 public:
  using TClassProperty::TClassProperty;
  TPropertyAttributes GetAttributes() override;
  void Edit() override;
};

// ClsidExclude of the Paste Special settings: the string-list dialog, then blank lines are
// removed and every line that is not a class identifier is reported (and kept).
class TkuvClsidExcludeProperty : public TStringListProperty {
 public:
  using TStringListProperty::TStringListProperty;
  void Edit() override;
};
