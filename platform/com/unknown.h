// COM-style interfaces: IUnknown, HRESULTs, reference-counted objects and the smart pointer
// that holds an interface everywhere the package keeps one.
//
// Objects are created with a reference count of 0, as the runtime's interfaced objects are;
// the first ComPtr that takes them adds the first reference and the last one frees them.
// Everything runs on the main thread, so counts are plain integers.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "rtl/guid.h"
#include "rtl/types.h"

using HRESULT = int32_t;
using ULONG = uint32_t;

constexpr HRESULT MakeHResult(uint32_t v) { return static_cast<HRESULT>(v); }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);

// The root interface. Interfaces name their parent in InterfaceParent so that asking an
// object for an ancestor interface succeeds.
struct IUnknown {
  using InterfaceParent = void;
  static constexpr TGUID IID = MakeGUID("{00000000-0000-0000-C000-000000000046}");

  virtual HRESULT QueryInterface(const TGUID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// Holds one reference to an interface; copying adds one, destruction releases it.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.get())) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& o) {
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) {
    ComPtr(p).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
  // Takes over a reference the caller already owns (an out parameter filled by a call).
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }
  // For out parameters: releases what is held and returns the slot to fill.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  // QueryInterface for U: empty when the object does not support it.
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> r;
    if (p_) p_->QueryInterface(U::IID, r.PutVoid());
    return r;
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

namespace com_detail {
template <class I>
bool Matches(const TGUID& iid) {
  if constexpr (std::is_void_v<I>) {
    return false;
  } else {
    return iid == I::IID || Matches<typename I::InterfaceParent>(iid);
  }
}
}  // namespace com_detail

// The runtime's reference-counted object; freed when the count drops to zero.
class TInterfacedObject {
 public:
  TInterfacedObject() = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;
  virtual ~TInterfacedObject() = default;

  int32_t RefCount() const { return refCount_; }

 protected:
  ULONG DoAddRef() { return static_cast<ULONG>(++refCount_); }
  ULONG DoRelease() {
    int32_t r = --refCount_;
    if (r == 0) delete this;
    return static_cast<ULONG>(r);
  }

 private:
  int32_t refCount_ = 0;
};

// Implements IUnknown once for a list of interfaces, so that each class writes only its own
// methods. A derived class that adds interfaces overrides QueryInterface and falls back here.
template <class... Interfaces>
class TInterfaced : public TInterfacedObject, public Interfaces... {
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

 public:
  HRESULT QueryInterface(const TGUID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IUnknown::IID) {
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      (static_cast<void>(*object == nullptr && com_detail::Matches<Interfaces>(iid)
                             ? (*object = static_cast<Interfaces*>(this), true)
                             : false),
       ...);
    }
    if (!*object) return E_NOINTERFACE;
    DoAddRef();
    return S_OK;
  }
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }
  // The object as its first interface, for handing on as IUnknown.
  IUnknown* AsUnknown() { return static_cast<First*>(this); }
};

// True (and the interface in out, when given) when obj supports T.
template <class T, class U>
bool Supports(U* obj, ComPtr<T>* out = nullptr) {
  if (!obj) return false;
  ComPtr<T> r;
  obj->QueryInterface(T::IID, r.PutVoid());
  bool ok = static_cast<bool>(r);
  if (out) *out = std::move(r);
  return ok;
}
template <class T, class U>
bool Supports(const ComPtr<U>& obj, ComPtr<T>* out = nullptr) {
  return Supports<T>(obj.get(), out);
}

// The runtime's "as" cast on interfaces: raises EIntfCastError when unsupported; nil stays nil.
[[noreturn]] void RaiseIntfCastError();
template <class T, class U>
ComPtr<T> InterfaceCast(const ComPtr<U>& obj) {
  if (!obj) return nullptr;
  ComPtr<T> r;
  if (!Supports<T>(obj.get(), &r)) RaiseIntfCastError();
  return r;
}

// The system's text for an HRESULT ("Unspecified error" for E_FAIL ...).
String SysErrorMessage(HRESULT hr);

// A class id from its registry text form: S_OK, or CO_E_CLASSSTRING for a malformed string.
HRESULT CLSIDFromString(const WideString& s, TGUID* out);

// Raises EOleSysError for a failed HRESULT; returns it otherwise.
HRESULT OleCheck(HRESULT hr);
