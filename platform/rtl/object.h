// The root of the runtime's class hierarchy and its plain notification event.
#pragma once

#include <functional>

#include "rtl/types.h"

class TClassInfo;
// A class reference, as the platform's `class of` types are (see vcl/typinfo.h).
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

// An event with only the sending object, as OnChange and OnClick are.
using TNotifyEvent = std::function<void(TObject* Sender)>;
