/*
 * Lists every format class of the package and gives a controller its default formats.
 * kuvCreateDefaultFormats walks the in direction and then the out direction. For each name the
 * controller's GetDefaultFormats gives, DefaultFormatClass resolves it to a class and ListHolds
 * checks whether that class is already present. Only missing classes are created, owned by the
 * controller and attached with SetController, and the result counts them.
 */
#include "formats/default_formats.h"

#include "cells/cells_format.h"
#include "formats/biff_formats.h"
#include "formats/file_list_formats.h"
#include "formats/html_format.h"
#include "formats/rtf_format.h"
#include "formats/shell_id_list_formats.h"
#include "formats/text_formats.h"
#include "formats/url_formats.h"
#include "formats/virtual_file_formats.h"
#include "rtl/sysutils.h"
#include "vcl/persistent.h"

const std::vector<TClass>& kuvFormatClasses() {
  // A function-local static, so the list is built once on the first call and the same reference is
  // returned afterwards.
  static const std::vector<TClass> classes = {
      TkuvInCells::StaticClass(),          TkuvInBiff8::StaticClass(),
      TkuvInBiff5::StaticClass(),          TkuvInUnicodeText::StaticClass(),
      TkuvInText::StaticClass(),           TkuvInHtml::StaticClass(),
      TkuvInHDrop::StaticClass(),          TkuvInShellIDList::StaticClass(),
      TkuvInFileContents::StaticClass(),   TkuvInOEMessage::StaticClass(),
      TkuvInURL::StaticClass(),            TkuvInURLNetscape4::StaticClass(),
      TkuvOutCells::StaticClass(),         TkuvOutBiff8::StaticClass(),
      TkuvOutRtf::StaticClass(),           TkuvOutUnicodeText::StaticClass(),
      TkuvOutText::StaticClass(),          TkuvOutHtml::StaticClass(),
      TkuvOutHDrop::StaticClass(),         TkuvOutShellIDList::StaticClass(),
      TkuvOutPreferredEffect::StaticClass(), TkuvOutURL::StaticClass(),
      TkuvOutURLShortcut::StaticClass(),   TkuvOutURLShortcutTitle::StaticClass(),
      TkuvOutURLNetscape4::StaticClass(),
  };
  return classes;
}

namespace {

// The class an item of a default-format list names.
TClass DefaultFormatClass(TStrings& List, int Index) {
  // A class carried in the item's object is taken before the item's text is looked at.
  if (TClass carried = TkuvController::ObjectToClass(List.Objects(Index))) return carried;
  const String& name = List.Get(Index);
  // SameText compares without regard to case, so the package's own classes are found before any
  // registered class of the same name.
  for (TClass formatClass : kuvFormatClasses())
    if (SameText(formatClass->ClassName(), name)) return formatClass;
  return FindClass(name);
}

bool ListHolds(const TkuvFormatList& List, TClass FormatClass) {
  // Compares the exact class type, so a format of a subclass does not count as holding
  // FormatClass.
  for (int i = 0; i < List.Count(); ++i)
    if (List[i]->ClassType() == FormatClass) return true;
  return false;
}

}  // namespace

int kuvCreateDefaultFormats(TkuvController* Controller) {
  int created = 0;
  for (TkuvDirection direction : {dIn, dOut}) {
    TStringList names;
    Controller->GetDefaultFormats(direction, &names);
    for (int i = 0; i < names.Count(); ++i) {
      // Resolving also fails here for an unknown name, before any list is searched.
      TClass formatClass = DefaultFormatClass(names, i);
      // EkuvError naming the class when it is not a format class.
      if (ListHolds(*Controller->FormatList(TkuvFormat::Direction(formatClass)), formatClass))
        continue;
      // With every named class already held, a second call reaches no creation and returns 0.
      auto* format = static_cast<TkuvFormat*>(formatClass->CreateComponent(Controller));
      format->SetController(Controller);
      ++created;
    }
  }
  return created;
}
