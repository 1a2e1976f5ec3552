/*
 * Serves class references and by-name property access for the streaming system. Each class builds
 * its property and method tables lazily on first request: it copies its parent's finished tables,
 * then its Publish function adds or replaces entries. The virtual constructors call the class's
 * stored factory and then AfterConstruction, deleting the object if that step throws. The Get/Set
 * property functions find a property by name without regard to case and call the accessor of the
 * matching kind; they raise EPropertyError when the name is unknown or that accessor is empty.
 */
#include "vcl/typinfo.h"

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"
#include "vcl/collection.h"
#include "vcl/component.h"

// Names are indexed by value, so False is 0 and True is 1, which matches the 0/1 that ToOrd gives
// a bool.
const TEnumInfo BooleanInfo{"Boolean", {"False", "True"}};

TClass TObject::StaticClass() {
  // The root reference has a null parent, which ends the parent walk in InheritsFrom. It is
  // allocated once and never freed.
  static const TClassInfo* const info = new TClassInfo("TObject", nullptr, typeid(TObject));
  return info;
}

TClass TObject::ClassType() const { return StaticClass(); }

const String& TObject::ClassName() const { return ClassType()->ClassName(); }

bool TObject::InheritsFrom(TClass aClass) const { return ClassType()->InheritsFrom(aClass); }

String TEnumInfo::NameOf(int64_t v) const {
  // Out-of-range values give an empty string instead of throwing; for example, 2 on BooleanInfo
  // gives "".
  if (v < 0 || v >= static_cast<int64_t>(Names.size())) return String();
  return Names[static_cast<size_t>(v)];
}

int64_t TEnumInfo::ValueOf(const String& name) const {
  // The scan is linear and the first case-insensitive match wins.
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], name)) return static_cast<int64_t>(i);
  return -1;
}

bool IdentToInt(const String& ident, int32_t& value, const TIdentMap& map) {
  for (const auto& e : map)
    if (ident == e.Name) {
      value = e.Value;
      return true;
    }
  return false;
}

bool IntToIdent(int32_t value, String& ident, const TIdentMap& map) {
  // When several names share a value, the first in map order is returned.
  for (const auto& e : map)
    if (e.Value == value) {
      ident = e.Name;
      return true;
    }
  return false;
}

bool SameIdentText(const String& a, const String& b) { return SameText(a, b); }

TClassInfo::TClassInfo(const char* name, TClass parent, const std::type_info& type)
    : name_(name), parent_(parent), type_(type) {}

bool TClassInfo::InheritsFrom(TClass aClass) const {
  // The walk starts at this class itself, so every class inherits from itself.
  for (TClass c = this; c; c = c->parent_)
    if (c == aClass) return true;
  return false;
}

void TClassInfo::BuildTables() const {
  // call_once runs the build only once, even across threads. Calling the parent's Properties()
  // builds the parent's tables first, so inherited entries come first and Publish can replace them
  // in place.
  std::call_once(built_, [this] {
    if (parent_) {
      props_ = parent_->Properties();
      methods_ = parent_->Methods();
    }
    // A class without Publish keeps only the inherited copy.
    if (publish_) publish_(*this, props_, methods_);
  });
}

const std::vector<TPropInfo>& TClassInfo::Properties() const {
  BuildTables();
  return props_;
}

const TPropInfo* TClassInfo::FindProperty(const String& name) const {
  for (const auto& p : Properties())
    if (SameText(p.Name, name)) return &p;
  return nullptr;
}

const std::vector<TMethodInfo>& TClassInfo::Methods() const {
  BuildTables();
  return methods_;
}

const TMethodInfo* TClassInfo::FindMethod(const String& name) const {
  for (const auto& m : Methods())
    if (SameText(m.Name, name)) return &m;
  return nullptr;
}

namespace {

// Completes a construction through a class reference: the object's after-construction step;
// an object whose step fails is destroyed again and the error passed on.
template <class T>
T* Constructed(T* object) {
  try {
    object->AfterConstruction();
  } catch (...) {
    delete object;
    throw;
  }
  return object;
}

}  // namespace

TComponent* TClassInfo::CreateComponent(TComponent* owner) const {
  // A class with no factory of this form throws before anything is allocated.
  if (!newComponent_) throw EInvalidOperation("Cannot create an instance of " + name_);
  return Constructed(newComponent_(owner));
}

TCollectionItem* TClassInfo::CreateItem(TCollection* collection) const {
  if (!newItem_) throw EInvalidOperation("Cannot create an instance of " + name_);
  return Constructed(newItem_(collection));
}

TObject* TClassInfo::CreateObject() const {
  if (!newObject_) throw EInvalidOperation("Cannot create an instance of " + name_);
  return Constructed(newObject_());
}

namespace {

const TPropInfo& RequireProp(const TObject* instance, const String& name) {
  // A null instance gives null info, so it is reported as a missing property.
  const TPropInfo* p = GetPropInfo(instance, name);
  if (!p) throw EPropertyError("Property " + name + " does not exist");
  return *p;
}

}  // namespace

const TPropInfo* GetPropInfo(const TObject* instance, const String& name) {
  return instance ? instance->ClassType()->FindProperty(name) : nullptr;
}

int64_t GetOrdProp(TObject* instance, const String& name) {
  const TPropInfo& p = RequireProp(instance, name);
  // The accessor is empty when the property has another kind. For setters it is also empty when
  // the property was published with a null setter.
  if (!p.GetOrd) throw EPropertyError("Invalid property type: " + name);
  return p.GetOrd(instance);
}

void SetOrdProp(TObject* instance, const String& name, int64_t value) {
  const TPropInfo& p = RequireProp(instance, name);
  if (!p.SetOrd) throw EPropertyError("Invalid property type: " + name);
  p.SetOrd(instance, value);
}

String GetStrProp(TObject* instance, const String& name) {
  const TPropInfo& p = RequireProp(instance, name);
  if (!p.GetStr) throw EPropertyError("Invalid property type: " + name);
  return p.GetStr(instance);
}

void SetStrProp(TObject* instance, const String& name, const String& value) {
  const TPropInfo& p = RequireProp(instance, name);
  if (!p.SetStr) throw EPropertyError("Invalid property type: " + name);
  p.SetStr(instance, value);
}

TObject* GetObjectProp(TObject* instance, const String& name) {
  const TPropInfo& p = RequireProp(instance, name);
  if (!p.GetObject) throw EPropertyError("Invalid property type: " + name);
  return p.GetObject(instance);
}

String GetPropValueText(TObject* instance, const String& name) {
  const TPropInfo& p = RequireProp(instance, name);
  switch (p.Kind) {
    case tkInteger:
    case tkInt64:
    case tkChar:
      // A char property is shown as its numeric code, not as the character.
      return IntToStr(p.GetOrd(instance));
    case tkEnumeration:
      // An out-of-range value shows as "" through NameOf.
      return p.EnumInfo->NameOf(p.GetOrd(instance));
    case tkSet: {
      String s = "[";
      int64_t mask = p.GetOrd(instance);
      // Only the first 32 members are tested, matching TSet's 32-bit mask; for example, mask 5
      // with names {a,b,c} gives "[a,c]".
      for (size_t i = 0; i < p.EnumInfo->Names.size() && i < 32; ++i)
        if (mask & (int64_t{1} << i)) {
          // A size above 1 means a name already follows "[", so commas go only between names.
          if (s.size() > 1) s += ",";
          s += p.EnumInfo->Names[i];
        }
      return s + "]";
    }
    case tkFloat:
      return p.FloatType == ftCurr ? IntToStr(p.GetCurr(instance)) : FloatToStr(p.GetFloat(instance));
    case tkLString:
    case tkString:
      return p.GetStr(instance);
    case tkMethod:
      return p.GetMethodName(instance);
    // Class, wide-string and other kinds give an empty string.
    default:
      return String();
  }
}

bool IsPublishedMethod(const TObject* instance, const String& name) {
  return instance && instance->ClassType()->FindMethod(name) != nullptr;
}
