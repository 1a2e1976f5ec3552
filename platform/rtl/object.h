// The root of the runtime's class hierarchy, its class references and its plain notification
// event.
#pragma once

#include <functional>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "rtl/types.h"

class TClassInfo;
// A class reference, as the platform's `class of` types are.
using TClass = const TClassInfo*;

// Every class of the runtime and the component model derives from TObject; lists hold
// TObject pointers as the items' associated objects.
class TObject {
 public:
  virtual ~TObject() = default;

  // Runs once the most derived constructor has finished, so that virtual calls made here reach
  // the overrides of descendants. The class reference's virtual constructors call it (form
  // files and class-registry creation go through them); code that creates an object with new
  // calls it itself when the class relies on it.
  virtual void AfterConstruction() {}

  // The class reference; classes of the component model name themselves with KUV_CLASS
  // (vcl/typinfo.h), others report the nearest such ancestor.
  static TClass StaticClass();
  virtual TClass ClassType() const;
  const String& ClassName() const;
  bool InheritsFrom(TClass aClass) const;
};

class TComponent;
class TCollection;
class TCollectionItem;
struct TPropInfo;
struct TMethodInfo;
struct TClassTables;
template <class T>
class TPublisher;

// The class reference: name, parent and C++ type, which the runtime answers; the published
// property and method tables and the virtual constructors belong to the component model and
// are defined with it (vcl/typinfo.h), which alone fills them in.
class TClassInfo {
 public:
  TClassInfo(const char* name, TClass parent, const std::type_info& type);
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  const String& ClassName() const { return name_; }
  TClass ClassParent() const { return parent_; }
  const std::type_info& TypeId() const { return type_; }
  bool InheritsFrom(TClass aClass) const;

  // Published properties, inherited first, in declaration order.
  const std::vector<TPropInfo>& Properties() const;
  // By name without regard to case; nullptr when the class publishes no such property.
  const TPropInfo* FindProperty(const String& name) const;
  const std::vector<TMethodInfo>& Methods() const;
  const TMethodInfo* FindMethod(const String& name) const;

  // Virtual constructors. Each raises EInvalidOperation when the class has no public
  // constructor of that form (abstract classes, say).
  bool CanCreateComponent() const { return newComponent_ != nullptr; }
  bool CanCreateItem() const { return newItem_ != nullptr; }
  bool CanCreateObject() const { return newObject_ != nullptr; }
  TComponent* CreateComponent(TComponent* owner) const;
  TCollectionItem* CreateItem(TCollection* collection) const;
  TObject* CreateObject() const;

  // Builds the class reference of T (used by KUV_CLASS).
  template <class T, class P>
  static TClassInfo* Make(const char* name);

 private:
  template <class T>
  friend class TPublisher;
  const TClassTables& Tables() const;

  String name_;
  TClass parent_;
  const std::type_info& type_;
  void (*publish_)(const TClassInfo&, std::vector<TPropInfo>&, std::vector<TMethodInfo>&) = nullptr;
  TComponent* (*newComponent_)(TComponent*) = nullptr;
  TCollectionItem* (*newItem_)(TCollection*) = nullptr;
  TObject* (*newObject_)() = nullptr;
  // Built on first use; like the class reference itself it lives for the process.
  mutable std::once_flag built_;
  mutable const TClassTables* tables_ = nullptr;
};

// An event with only the sending object, as OnChange and OnClick are.
using TNotifyEvent = std::function<void(TObject* Sender)>;
