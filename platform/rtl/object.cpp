/*
 * TObject's class record is a TClassInfo with no parent, created once and never freed;
 * InheritsFrom follows parent links up from the object's class, so a class inherits from itself.
 */
#include "rtl/object.h"

TClass TObject::StaticClass() {
  // Lives for the process, like the platform's class records.
  static const TClassInfo* const info = new TClassInfo("TObject", nullptr, typeid(TObject));
  return info;
}

TClass TObject::ClassType() const { return StaticClass(); }

const String& TObject::ClassName() const { return ClassType()->ClassName(); }

bool TObject::InheritsFrom(TClass aClass) const { return ClassType()->InheritsFrom(aClass); }

TClassInfo::TClassInfo(const char* name, TClass parent, const std::type_info& type)
    : name_(name), parent_(parent), type_(type) {}

bool TClassInfo::InheritsFrom(TClass aClass) const {
  for (TClass c = this; c; c = c->parent_)
    if (c == aClass) return true;
  return false;
}
