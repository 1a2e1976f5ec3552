// Run-time type information of the class library: class references (TClass) of TObject
// (rtl/object.h) and its descendants, sets, and the published-property and published-method tables that the form-file
// streaming system reads and writes.
//
// Every class of the library names itself with KUV_CLASS and may list its published
// properties (and, for roots such as data modules, the handlers that events can be bound to by
// name) in a static Publish function. Properties are listed in declaration order; the table of
// a class begins with every property of its parent, and publishing a name again replaces the
// inherited entry in place (a descendant changing a default, say).
//
//   class TMyButton : public TComponent {
//     KUV_CLASS(TMyButton, TComponent)
//    public:
//     explicit TMyButton(TComponent* AOwner);
//     static void Publish(TPublisher<TMyButton>& p);
//     String Caption() const;  void SetCaption(const String& v);
//     TAlign Align() const;    void SetAlign(TAlign v);
//     TFont* Font() const;     void SetFont(TFont* v);      // assigns into the own font
//     TComponent* Buddy() const; void SetBuddy(TComponent* v);
//     TNotifyEvent OnClick;
//     int FWidth = 75;
//   };
//
//   void TMyButton::Publish(TPublisher<TMyButton>& p) {
//     p.StrProp("Caption", &TMyButton::Caption, &TMyButton::SetCaption);
//     p.EnumProp("Align", &TMyButton::Align, &TMyButton::SetAlign, TAlignInfo).Default(alNone);
//     p.IntProp("Width", &TMyButton::FWidth, &TMyButton::FWidth).Default(75);
//     p.ObjectProp("Font", &TMyButton::Font, &TMyButton::SetFont);
//     p.ObjectProp("Buddy", &TMyButton::Buddy, &TMyButton::SetBuddy);   // a reference: by name
//     p.EventProp("OnClick", &TMyButton::OnClick, &TMyButton::OnClick);
//   }
//
// Getters and setters are member functions or data members (both may be the same member).
// A setter may be nullptr: the property is then read-only (class-typed sub-objects are still
// read into the object the getter returns). Chain .Default(v), .NoDefault(), .Stored(false),
// .Stored(&T::IsXStored) and .Idents(map) on the entry that a *Prop call returns.
//
// A root that binds events by name publishes its handlers:
//     p.Method("Button1Click", &TMyRoot::Button1Click);
//
// KUV_CLASS leaves the class body in the private section, so name the access after it.
// A class that forgets KUV_CLASS reports its parent's class; the writer refuses to store
// such an object (its class name would be wrong) with an EWriteError naming the C++ type.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/object.h"
#include "rtl/types.h"
#include "rtl/variant.h"

class TComponent;
class TCollection;
class TCollectionItem;
template <class T>
class TPublisher;

// A property that does not exist or has the wrong kind for the access asked.
KUV_DECLARE_EXCEPTION(EPropertyError, Exception);

// A Pascal-style set of a small enumeration (at most 32 members), stored as a bit mask in
// declaration order, the way the form file stores sets.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E e : members) bits_ |= Bit(e);
  }
  static constexpr TSet FromInt(uint32_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr uint32_t ToInt() const { return bits_; }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E e) {
    bits_ |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    bits_ &= ~Bit(e);
    return *this;
  }
  constexpr TSet& operator<<(E e) { return Include(e); }
  constexpr TSet& operator>>(E e) { return Exclude(e); }
  friend constexpr TSet operator+(TSet a, TSet b) { return FromInt(a.bits_ | b.bits_); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromInt(a.bits_ & ~b.bits_); }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromInt(a.bits_ & b.bits_); }
  friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }

 private:
  static constexpr uint32_t Bit(E e) { return uint32_t{1} << static_cast<unsigned>(e); }
  uint32_t bits_ = 0;
};

enum TTypeKind {
  tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod,
  tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64
};

// How a floating-point property is stored: as vaSingle, vaExtended, vaCurrency or vaDate.
enum TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr, ftTDateTime };

// Value names of an enumeration (or of a set's member type), in declaration order.
struct TEnumInfo {
  String TypeName;
  std::vector<String> Names;
  // The name of value v, or "" when v is out of range.
  String NameOf(int64_t v) const;
  // The value called name (compared without regard to case), or -1.
  int64_t ValueOf(const String& name) const;
};

extern const TEnumInfo BooleanInfo;

// An identifier map for integer properties whose values have names (colours, charsets).
struct TIdentMapEntry {
  int32_t Value;
  const char* Name;
};
using TIdentMap = std::vector<TIdentMapEntry>;
// Exact-name look-up; false when the name is not in the map.
bool IdentToInt(const String& ident, int32_t& value, const TIdentMap& map);
// The first name of value; false when none.
bool IntToIdent(int32_t value, String& ident, const TIdentMap& map);

// One published property, type-erased: the streaming system reaches the value through the
// accessor functions of its kind.
struct TPropInfo {
  static constexpr int64_t NoDefault = INT64_MIN;

  String Name;
  TTypeKind Kind = tkUnknown;
  TFloatType FloatType = ftDouble;
  const TEnumInfo* EnumInfo = nullptr;   // tkEnumeration, tkSet (member names)
  const TIdentMap* IdentMap = nullptr;   // tkInteger written as identifiers
  TClass PropClass = nullptr;            // tkClass: the declared class of the value
  int64_t Default = NoDefault;           // ordinals: the value that is not stored
  bool StoredConst = true;
  std::function<bool(TObject*)> StoredFn;
  bool ReadOnly = false;

  std::function<int64_t(TObject*)> GetOrd;  // integer, char, enum, set (mask), Int64
  std::function<void(TObject*, int64_t)> SetOrd;
  std::function<double(TObject*)> GetFloat;  // every float type but ftCurr
  std::function<void(TObject*, double)> SetFloat;
  std::function<int64_t(TObject*)> GetCurr;  // ftCurr: ten-thousandths
  std::function<void(TObject*, int64_t)> SetCurr;
  std::function<String(TObject*)> GetStr;
  std::function<void(TObject*, const String&)> SetStr;
  std::function<WideString(TObject*)> GetWStr;
  std::function<void(TObject*, const WideString&)> SetWStr;
  std::function<TObject*(TObject*)> GetObject;
  std::function<void(TObject*, TObject*)> SetObject;
  // Events: the name of the bound handler ("" when unassigned or bound to no published method),
  // whether one is assigned, binding by name to a method that root publishes (false when root
  // publishes none of that name and signature), and clearing.
  std::function<String(TObject*)> GetMethodName;
  std::function<bool(TObject*)> IsMethodAssigned;
  std::function<bool(TObject*, TObject* root, const String&)> SetMethodByName;
  std::function<void(TObject*)> ClearMethod;

  bool IsStored(TObject* instance) const {
    return StoredFn ? StoredFn(instance) : StoredConst;
  }
};

// A published method: a handler that event properties can be bound to by its name.
struct TMethodInfo {
  String Name;
  // Returns a std::function of the method's own signature, bound to self.
  std::function<std::any(TObject* self)> Make;
};

// The handler that a published method becomes once bound to an instance; an event holding
// one knows which name to store.
template <class Sig>
struct TMethodBinding;
template <class R, class... A>
struct TMethodBinding<R(A...)> {
  TObject* Data = nullptr;
  String Name;
  std::function<R(A...)> Call;
  R operator()(A... args) const { return Call(std::forward<A>(args)...); }
};

// The class reference: name, parent, virtual constructors and the published tables.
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
  void BuildTables() const;

  String name_;
  TClass parent_;
  const std::type_info& type_;
  void (*publish_)(const TClassInfo&, std::vector<TPropInfo>&, std::vector<TMethodInfo>&) = nullptr;
  TComponent* (*newComponent_)(TComponent*) = nullptr;
  TCollectionItem* (*newItem_)(TCollection*) = nullptr;
  TObject* (*newObject_)() = nullptr;
  mutable std::once_flag built_;
  mutable std::vector<TPropInfo> props_;
  mutable std::vector<TMethodInfo> methods_;
};

#define KUV_CLASS(Name, Parent)                                                   \
 public:                                                                          \
  using inherited = Parent;                                                       \
  static TClass StaticClass() {                                                   \
    static const TClassInfo* const info = TClassInfo::Make<Name, Parent>(#Name);  \
    return info;                                                                  \
  }                                                                               \
  TClass ClassType() const override { return StaticClass(); }                     \
  friend class TClassInfo;                                                        \
                                                                                  \
 private:

namespace typinfo_detail {

template <class F>
struct FunctionSig;
template <class S>
struct FunctionSig<std::function<S>> {
  using type = S;
};

template <class T>
struct IsTSet : std::false_type {};
template <class E>
struct IsTSet<TSet<E>> : std::true_type {};

// The value type a getter yields.
template <class T, class G>
using ValueOf = std::decay_t<std::invoke_result_t<G, T*>>;

template <class T, class G>
decltype(auto) Get(TObject* obj, G get) {
  return std::invoke(get, static_cast<T*>(obj));
}

template <class T, class S, class V>
void Put(TObject* obj, S set, V&& value) {
  T* t = static_cast<T*>(obj);
  if constexpr (std::is_member_object_pointer_v<S>)
    t->*set = std::forward<V>(value);
  else
    std::invoke(set, t, std::forward<V>(value));
}

template <class V>
int64_t ToOrd(const V& v) {
  if constexpr (IsTSet<V>::value)
    return static_cast<int64_t>(v.ToInt());
  else if constexpr (std::is_same_v<V, bool>)
    return v ? 1 : 0;
  else if constexpr (std::is_same_v<V, char>)
    return static_cast<unsigned char>(v);
  else
    return static_cast<int64_t>(v);
}

template <class V>
V FromOrd(int64_t v) {
  if constexpr (IsTSet<V>::value)
    return V::FromInt(static_cast<uint32_t>(v));
  else if constexpr (std::is_same_v<V, bool>)
    return v != 0;
  else
    return static_cast<V>(v);
}

}  // namespace typinfo_detail

// The entry just published, for chaining defaults and stored rules.
template <class T>
class TPropRef {
 public:
  explicit TPropRef(TPropInfo& info) : info_(info) {}
  template <class V>
  TPropRef& Default(const V& v) {
    info_.Default = typinfo_detail::ToOrd(v);
    return *this;
  }
  TPropRef& NoDefault() {
    info_.Default = TPropInfo::NoDefault;
    return *this;
  }
  TPropRef& Stored(bool stored) {
    info_.StoredConst = stored;
    info_.StoredFn = nullptr;
    return *this;
  }
  template <class Pred>
    requires std::is_member_pointer_v<Pred>
  TPropRef& Stored(Pred pred) {
    info_.StoredFn = [pred](TObject* o) { return static_cast<bool>(std::invoke(pred, static_cast<T*>(o))); };
    return *this;
  }
  TPropRef& Idents(const TIdentMap& map) {
    info_.IdentMap = &map;
    return *this;
  }
  TPropInfo& Info() { return info_; }

 private:
  TPropInfo& info_;
};

// Collects the published properties and methods of class T (see the example at the top).
template <class T>
class TPublisher {
 public:
  TPublisher(std::vector<TPropInfo>& props, std::vector<TMethodInfo>& methods)
      : props_(props), methods_(methods) {}

  template <class G, class S>
  TPropRef<T> IntProp(const char* name, G get, S set) {
    return Ordinal(name, tkInteger, get, set);
  }
  template <class G, class S>
  TPropRef<T> Int64Prop(const char* name, G get, S set) {
    return Ordinal(name, tkInt64, get, set);
  }
  template <class G, class S>
  TPropRef<T> CharProp(const char* name, G get, S set) {
    return Ordinal(name, tkChar, get, set);
  }
  template <class G, class S>
  TPropRef<T> BoolProp(const char* name, G get, S set) {
    auto r = Ordinal(name, tkEnumeration, get, set);
    r.Info().EnumInfo = &BooleanInfo;
    return r;
  }
  template <class G, class S>
  TPropRef<T> EnumProp(const char* name, G get, S set, const TEnumInfo& info) {
    auto r = Ordinal(name, tkEnumeration, get, set);
    r.Info().EnumInfo = &info;
    return r;
  }
  // The getter yields a TSet<E> or an integer bit mask; info names the members.
  template <class G, class S>
  TPropRef<T> SetProp(const char* name, G get, S set, const TEnumInfo& memberInfo) {
    auto r = Ordinal(name, tkSet, get, set);
    r.Info().EnumInfo = &memberInfo;
    return r;
  }
  // Floating point; with ftCurr the getter yields Currency.
  template <class G, class S>
  TPropRef<T> FloatProp(const char* name, G get, S set, TFloatType type = ftExtended) {
    using V = typinfo_detail::ValueOf<T, G>;
    TPropInfo p = Base(name, tkFloat, std::is_same_v<S, std::nullptr_t>);
    p.FloatType = type;
    if constexpr (std::is_same_v<V, Currency>) {
      p.FloatType = ftCurr;
      p.GetCurr = [get](TObject* o) { return typinfo_detail::Get<T>(o, get).Scaled; };
      if constexpr (!std::is_same_v<S, std::nullptr_t>)
        p.SetCurr = [set](TObject* o, int64_t v) { typinfo_detail::Put<T>(o, set, Currency{v}); };
    } else {
      p.GetFloat = [get](TObject* o) { return static_cast<double>(typinfo_detail::Get<T>(o, get)); };
      if constexpr (!std::is_same_v<S, std::nullptr_t>)
        p.SetFloat = [set](TObject* o, double v) { typinfo_detail::Put<T>(o, set, static_cast<V>(v)); };
    }
    return Add(std::move(p));
  }
  template <class G, class S>
  TPropRef<T> StrProp(const char* name, G get, S set) {
    TPropInfo p = Base(name, tkLString, std::is_same_v<S, std::nullptr_t>);
    p.GetStr = [get](TObject* o) { return String(typinfo_detail::Get<T>(o, get)); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
      p.SetStr = [set](TObject* o, const String& v) { typinfo_detail::Put<T>(o, set, v); };
    return Add(std::move(p));
  }
  template <class G, class S>
  TPropRef<T> WideStrProp(const char* name, G get, S set) {
    TPropInfo p = Base(name, tkWString, std::is_same_v<S, std::nullptr_t>);
    p.GetWStr = [get](TObject* o) { return WideString(typinfo_detail::Get<T>(o, get)); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
      p.SetWStr = [set](TObject* o, const WideString& v) { typinfo_detail::Put<T>(o, set, v); };
    return Add(std::move(p));
  }
  // A class-typed property: the getter yields a pointer to a TPersistent descendant (a
  // sub-object stored property by property, "Font.Name") or to a TComponent descendant (a
  // reference stored by name and resolved once the root is loaded).
  template <class G, class S>
  TPropRef<T> ObjectProp(const char* name, G get, S set) {
    using P = std::remove_pointer_t<typinfo_detail::ValueOf<T, G>>;
    TPropInfo p = Base(name, tkClass, std::is_same_v<S, std::nullptr_t>);
    p.PropClass = P::StaticClass();
    p.GetObject = [get](TObject* o) -> TObject* { return typinfo_detail::Get<T>(o, get); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
      p.SetObject = [set](TObject* o, TObject* v) { typinfo_detail::Put<T>(o, set, static_cast<P*>(v)); };
    return Add(std::move(p));
  }
  // An event: the getter yields a std::function; it is stored by the name of the published
  // method it is bound to.
  template <class G, class S>
  TPropRef<T> EventProp(const char* name, G get, S set) {
    using F = typinfo_detail::ValueOf<T, G>;
    using Binding = TMethodBinding<typename typinfo_detail::FunctionSig<F>::type>;
    TPropInfo p = Base(name, tkMethod, std::is_same_v<S, std::nullptr_t>);
    p.GetMethodName = [get](TObject* o) -> String {
      const F& f = typinfo_detail::Get<T>(o, get);
      const Binding* b = f.template target<Binding>();
      return b ? b->Name : String();
    };
    p.IsMethodAssigned = [get](TObject* o) { return static_cast<bool>(typinfo_detail::Get<T>(o, get)); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      p.SetMethodByName = [set](TObject* o, TObject* root, const String& method) {
        const TMethodInfo* m = root ? root->ClassType()->FindMethod(method) : nullptr;
        if (!m) return false;
        std::any handler = m->Make(root);
        F* f = std::any_cast<F>(&handler);
        if (!f) return false;
        typinfo_detail::Put<T>(o, set, std::move(*f));
        return true;
      };
      p.ClearMethod = [set](TObject* o) { typinfo_detail::Put<T>(o, set, F()); };
    }
    return Add(std::move(p));
  }
  // A handler that events can be bound to by name.
  template <class R, class... A>
  void Method(const char* name, R (T::*method)(A...)) {
    String n(name);
    TMethodInfo m;
    m.Name = n;
    m.Make = [method, n](TObject* self) -> std::any {
      T* t = static_cast<T*>(self);
      TMethodBinding<R(A...)> b;
      b.Data = self;
      b.Name = n;
      b.Call = [t, method](A... args) -> R { return (t->*method)(std::forward<A>(args)...); };
      return std::function<R(A...)>(std::move(b));
    };
    for (auto& existing : methods_)
      if (SameName(existing.Name, n)) {
        existing = std::move(m);
        return;
      }
    methods_.push_back(std::move(m));
  }

 private:
  static bool SameName(const String& a, const String& b);

  static TPropInfo Base(const char* name, TTypeKind kind, bool readOnly) {
    TPropInfo p;
    p.Name = name;
    p.Kind = kind;
    p.ReadOnly = readOnly;
    return p;
  }

  template <class G, class S>
  TPropRef<T> Ordinal(const char* name, TTypeKind kind, G get, S set) {
    using V = typinfo_detail::ValueOf<T, G>;
    TPropInfo p = Base(name, kind, std::is_same_v<S, std::nullptr_t>);
    p.GetOrd = [get](TObject* o) { return typinfo_detail::ToOrd<V>(typinfo_detail::Get<T>(o, get)); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
      p.SetOrd = [set](TObject* o, int64_t v) { typinfo_detail::Put<T>(o, set, typinfo_detail::FromOrd<V>(v)); };
    return Add(std::move(p));
  }

  TPropRef<T> Add(TPropInfo p) {
    for (auto& existing : props_)
      if (SameName(existing.Name, p.Name)) {
        existing = std::move(p);
        return TPropRef<T>(existing);
      }
    props_.push_back(std::move(p));
    return TPropRef<T>(props_.back());
  }

  std::vector<TPropInfo>& props_;
  std::vector<TMethodInfo>& methods_;
};

bool SameIdentText(const String& a, const String& b);

template <class T>
bool TPublisher<T>::SameName(const String& a, const String& b) {
  return SameIdentText(a, b);
}

template <class T, class P>
TClassInfo* TClassInfo::Make(const char* name) {
  // Lives for the process, like the platform's class records.
  auto* c = new TClassInfo(name, P::StaticClass(), typeid(T));
  if constexpr (requires { static_cast<void (*)(TPublisher<T>&)>(&T::Publish); }) {
    c->publish_ = [](const TClassInfo&, std::vector<TPropInfo>& props, std::vector<TMethodInfo>& methods) {
      TPublisher<T> p(props, methods);
      T::Publish(p);
    };
  }
  if constexpr (!std::is_abstract_v<T>) {
    if constexpr (std::is_base_of_v<TComponent, T> && std::is_constructible_v<T, TComponent*>) {
      c->newComponent_ = [](TComponent* owner) -> TComponent* { return new T(owner); };
    } else if constexpr (std::is_base_of_v<TCollectionItem, T> && std::is_constructible_v<T, TCollection*>) {
      c->newItem_ = [](TCollection* collection) -> TCollectionItem* { return new T(collection); };
    } else if constexpr (std::is_default_constructible_v<T>) {
      c->newObject_ = []() -> TObject* { return new T(); };
    }
  }
  return c;
}

// Property access by name, as the platform's run-time type information offers it.
const TPropInfo* GetPropInfo(const TObject* instance, const String& name);
int64_t GetOrdProp(TObject* instance, const String& name);
void SetOrdProp(TObject* instance, const String& name, int64_t value);
String GetStrProp(TObject* instance, const String& name);
void SetStrProp(TObject* instance, const String& name, const String& value);
TObject* GetObjectProp(TObject* instance, const String& name);
// The value's text: numbers in decimal, enumerations by name, sets as "[a,b]".
String GetPropValueText(TObject* instance, const String& name);
// Whether instance's class publishes a method (event handler) of that name.
bool IsPublishedMethod(const TObject* instance, const String& name);
// A handler bound to instance's published method, or an empty function when it publishes none
// of that name and signature.
template <class Sig>
std::function<Sig> MethodByName(TObject* instance, const String& name) {
  const TMethodInfo* m = instance ? instance->ClassType()->FindMethod(name) : nullptr;
  if (!m) return {};
  std::any a = m->Make(instance);
  auto* f = std::any_cast<std::function<Sig>>(&a);
  return f ? *f : std::function<Sig>();
}
