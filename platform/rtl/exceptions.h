// The runtime library's exception classes: every error of the platform and the package is
// one of these, carrying the message a user would be shown.
#pragma once

#include <exception>

#include "rtl/types.h"

class Exception : public std::exception {
 public:
  explicit Exception(String message) : message_(std::move(message)) {}
  ~Exception() override = default;

  const String& Message() const { return message_; }
  void SetMessage(String message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }
  // The class name as the runtime reports it ("EConvertError"), for messages and tests.
  virtual const char* ClassName() const { return "Exception"; }

 private:
  String message_;
};

#define KUV_DECLARE_EXCEPTION(Name, Base)                                \
  class Name : public Base {                                             \
   public:                                                               \
    using Base::Base;                                                    \
    const char* ClassName() const override { return #Name; }             \
  }

// Silent exception: unwinds without being shown to the user.
KUV_DECLARE_EXCEPTION(EAbort, Exception);
KUV_DECLARE_EXCEPTION(EConvertError, Exception);
KUV_DECLARE_EXCEPTION(EVariantError, Exception);
KUV_DECLARE_EXCEPTION(EInvalidCast, Exception);
KUV_DECLARE_EXCEPTION(EIntfCastError, Exception);
KUV_DECLARE_EXCEPTION(EOutOfMemory, Exception);
KUV_DECLARE_EXCEPTION(EListError, Exception);
KUV_DECLARE_EXCEPTION(EStringListError, Exception);
KUV_DECLARE_EXCEPTION(EStreamError, Exception);
KUV_DECLARE_EXCEPTION(EFOpenError, EStreamError);
KUV_DECLARE_EXCEPTION(EFCreateError, EStreamError);
KUV_DECLARE_EXCEPTION(EFilerError, EStreamError);
KUV_DECLARE_EXCEPTION(EReadError, EFilerError);
KUV_DECLARE_EXCEPTION(EWriteError, EFilerError);
KUV_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
KUV_DECLARE_EXCEPTION(EInvalidImage, EFilerError);
KUV_DECLARE_EXCEPTION(EComponentError, Exception);
KUV_DECLARE_EXCEPTION(EInvalidOperation, Exception);
KUV_DECLARE_EXCEPTION(EInvalidPointer, Exception);
KUV_DECLARE_EXCEPTION(EOleError, Exception);
KUV_DECLARE_EXCEPTION(EDatabaseError, Exception);
KUV_DECLARE_EXCEPTION(ERangeError, Exception);
KUV_DECLARE_EXCEPTION(EOSError, Exception);

// An OLE call failed; ErrorCode is its HRESULT and the message is the system's text for it.
class EOleSysError : public EOleError {
 public:
  EOleSysError(String message, int32_t errorCode)
      : EOleError(std::move(message)), errorCode_(errorCode) {}
  int32_t ErrorCode() const { return errorCode_; }
  const char* ClassName() const override { return "EOleSysError"; }

 private:
  int32_t errorCode_;
};

// Raises the silent EAbort.
[[noreturn]] void Abort();
