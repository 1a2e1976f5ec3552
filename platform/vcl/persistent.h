// TPersistent, the base of every object that can be assigned and stored in a form file, and
// the class registry through which the form-file reader finds classes by name.
#pragma once

#include <initializer_list>

#include "vcl/typinfo.h"

class TFiler;

// An object that can copy itself from another (Assign) and store itself in a form file
// (its published properties plus what DefineProperties adds).
class TPersistent : public TObject {
  KUV_CLASS(TPersistent, TObject)
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;

  // Copies Source into this object. The base asks Source to assign itself to this object
  // (AssignTo); when neither side knows the other, EConvertError "Cannot assign a X to a Y".
  virtual void Assign(TPersistent* Source);
  // The name the designer shows for this object, "Form1.Font" say.
  virtual String GetNamePath();
  // The object that owns this one for naming purposes (nil in the base).
  virtual TPersistent* GetOwner() { return nullptr; }
  // Adds properties that are not published (lists, binary data) to what the filer stores.
  virtual void DefineProperties(TFiler* Filer);

 protected:
  virtual void AssignTo(TPersistent* Dest);
  [[noreturn]] void AssignError(TPersistent* Source);
};

// The class registry: classes the form-file reader can create by name.
// Registering a class also registers its ancestors up to TPersistent. A different class under
// a name already registered raises EFilerError "A class named X already exists".
void RegisterClass(TClass aClass);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass aClass);
// nil when no class of that name is registered (compared without regard to case).
TClass GetClass(const String& className);
// Raises EClassNotFound "Class X not found" when no class of that name is registered.
TClass FindClass(const String& className);

template <class T>
void RegisterClass() {
  RegisterClass(T::StaticClass());
}
