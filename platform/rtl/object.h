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

  // The class reference; classes of the component model name themselves with KUV_CLASS
  // (vcl/typinfo.h), others report the nearest such ancestor.
  static TClass StaticClass();
  virtual TClass ClassType() const;
  const String& ClassName() const;
  bool InheritsFrom(TClass aClass) const;
};

// An event with only the sending object, as OnChange and OnClick are.
using TNotifyEvent = std::function<void(TObject* Sender)>;
