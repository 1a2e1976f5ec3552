/*
 * Implements assignment between persistent objects and their designer name path, and keeps a
 * process-wide registry that maps upper-cased class names to classes. Assign and AssignTo hand off
 * to each other, so a class supports copying by overriding either side. If neither side is
 * overridden, AssignError raises EConvertError. RegisterClass fills the registry, and GetClass and
 * FindClass read it, so lookups ignore case.
 */
#include "vcl/persistent.h"

#include <map>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

void TPersistent::Assign(TPersistent* Source) {
  // Assign hands off to Source->AssignTo, and the base AssignTo calls back
  // this->AssignError(Source). So when no class overrides either side, the result is EConvertError
  // naming both classes. A null Source reports "nil".
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  String sourceName = Source ? Source->ClassName() : String("nil");
  throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

String TPersistent::GetNamePath() {
  String result = ClassName();
  TPersistent* owner = GetOwner();
  if (owner) {
    // Recurses through owners, so each level prefixes its owner's path. An owner whose path is
    // empty leaves just the class name.
    String ownerPath = owner->GetNamePath();
    if (!ownerPath.empty()) result = ownerPath + "." + result;
  }
  return result;
}

void TPersistent::DefineProperties(TFiler*) {}

namespace {

std::map<String, TClass>& Registry() {
  // A function-local static is built on first use, so registrations made during static
  // initialization of other files find it ready.
  static std::map<String, TClass> registry;
  return registry;
}

}  // namespace

void RegisterClass(TClass aClass) {
  // Walks up the ancestors and stops at the first one already registered under the same class, or
  // at TPersistent. A different class under an existing name throws, and entries added earlier in
  // the walk stay registered.
  for (TClass c = aClass; c; c = c->ClassParent()) {
    String key = UpperCase(c->ClassName());
    auto it = Registry().find(key);
    if (it != Registry().end()) {
      if (it->second != c) throw EFilerError("A class named " + c->ClassName() + " already exists");
      break;
    }
    Registry().emplace(key, c);
    if (c == TPersistent::StaticClass()) break;
  }
}

void RegisterClasses(std::initializer_list<TClass> classes) {
  for (TClass c : classes) RegisterClass(c);
}

void UnRegisterClass(TClass aClass) {
  auto it = Registry().find(UpperCase(aClass->ClassName()));
  // Removes the entry only when it maps to this exact class; ancestors registered along with it
  // stay.
  if (it != Registry().end() && it->second == aClass) Registry().erase(it);
}

TClass GetClass(const String& className) {
  auto it = Registry().find(UpperCase(className));
  return it == Registry().end() ? nullptr : it->second;
}

TClass FindClass(const String& className) {
  TClass c = GetClass(className);
  if (!c) throw EClassNotFound("Class " + className + " not found");
  return c;
}
