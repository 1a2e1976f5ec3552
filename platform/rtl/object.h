// The root of the runtime's class hierarchy and its plain notification event.
#pragma once

#include <functional>

// Every class of the runtime and the component model derives from TObject; lists hold
// TObject pointers as the items' associated objects.
class TObject {
 public:
  virtual ~TObject() = default;
};

// An event with only the sending object, as OnChange and OnClick are.
using TNotifyEvent = std::function<void(TObject* Sender)>;
