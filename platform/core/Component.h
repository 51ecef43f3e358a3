#pragma once
// The object model under datasets and controls: TObject, TPersistent with published
// properties reachable by name, TComponent with owner, name and owned components, and event
// values that can be read, cleared and put back.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Variant.h"

namespace core {

class TObject {
 public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const { return "TObject"; }
};

// An event property: a handler that may be unassigned, with the name of the published
// handler it was bound to ("" for a handler assigned in code). Its value can be taken as a
// type-erased std::any (empty when unassigned; a Named when the handler has a name, else the
// Handler) and put back.
template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  struct Named {
    std::string name;
    Handler handler;
  };
  Event() = default;
  Event(Handler handler, std::string name = {})
      : handler_(std::move(handler)), name_(handler_ ? std::move(name) : std::string()) {}
  explicit operator bool() const { return static_cast<bool>(handler_); }
  void operator()(Args... args) const {
    if (handler_) handler_(std::forward<Args>(args)...);
  }
  void Clear() {
    handler_ = nullptr;
    name_.clear();
  }
  // The name of the published handler this event is bound to.
  const std::string& HandlerName() const { return name_; }
  std::any Value() const {
    if (!handler_) return {};
    return name_.empty() ? std::any(handler_) : std::any(Named{name_, handler_});
  }
  // An empty value clears the event; a handler of another signature is ignored (false).
  bool SetValue(const std::any& value) {
    if (!value.has_value()) {
      Clear();
      return true;
    }
    if (const Named* named = std::any_cast<Named>(&value)) {
      *this = Event(named->handler, named->name);
      return true;
    }
    if (const Handler* h = std::any_cast<Handler>(&value)) {
      *this = Event(*h);
      return true;
    }
    return false;
  }
  // The handler a value holds, named or not (empty for another signature).
  static Handler HandlerOf(const std::any& value) {
    if (const Named* named = std::any_cast<Named>(&value)) return named->handler;
    if (const Handler* h = std::any_cast<Handler>(&value)) return *h;
    return nullptr;
  }

 private:
  Handler handler_;
  std::string name_;
};

using TNotifyEvent = Event<TObject*>;

class TPersistent;

enum class PropertyKind { Integer, Float, Enumeration, String, Set, Object, Event };

// One published property. Ordinal kinds (integer, enumeration, set) travel as integers:
// an enumeration as its ordinal, a set as its bit mask.
struct PropertyInfo {
  std::string name;
  PropertyKind kind;
  // The declared type ("TFont", "TStrings", "TComboBoxStyle", "Integer" ...): code that
  // treats properties by type (text conversion, dictionaries) asks for it.
  std::string typeName;
  std::vector<std::string> names;  // enumeration values by ordinal; set members by bit
  std::function<Variant(TPersistent&)> get;
  std::function<void(TPersistent&, const Variant&)> set;  // empty for read-only properties
  std::function<TPersistent*(TPersistent&)> object;       // for Object
  // For an object property that refers to another object (a data source, an image list):
  // points it at the given object or at none; false when the object is of another class.
  std::function<bool(TPersistent&, TPersistent*)> setObject;
  std::function<std::any(TPersistent&)> getEvent;  // for Event
  std::function<bool(TPersistent&, const std::any&)> setEvent;
  std::function<std::string(TPersistent&)> getEventName;
  // Binds a published handler (its Handler as std::any) under its name.
  std::function<bool(TPersistent&, const std::any&, const std::string&)> bindEvent;
};

template <class C>
class PropertyBuilder;

// The published properties of one class, after those of its base class.
class PropertyTable {
 public:
  template <class C, class Fill>
  PropertyTable(const PropertyTable* base, C*, Fill fill) : base_(base) {
    PropertyBuilder<C> builder(own_);
    fill(builder);
  }
  PropertyTable() = default;
  const PropertyInfo* Find(std::string_view name) const;
  // Every property, base class first; a property published again replaces the base one.
  std::vector<const PropertyInfo*> All() const;

 private:
  const PropertyTable* base_ = nullptr;
  std::vector<PropertyInfo> own_;
};

// What a PropertyBuilder call returns: lets the declaration name the property's type,
// p.Enumeration<TComboBoxStyle>("Style", ...).Type("TComboBoxStyle").
class PropertyDeclaration {
 public:
  PropertyDeclaration(std::vector<PropertyInfo>& list, size_t index) : list_(list), index_(index) {}
  PropertyDeclaration& Type(std::string typeName) {
    list_[index_].typeName = std::move(typeName);
    return *this;
  }

 private:
  std::vector<PropertyInfo>& list_;
  size_t index_;
};

// The class name a published class declares (ORM_CLASS), or "" for other types.
template <class T>
const char* StaticClassNameOf() {
  if constexpr (requires { T::StaticClassName(); })
    return T::StaticClassName();
  else
    return "";
}

// The class a reference setter takes: T for void (X::*)(T*) and for a callable (C&, T*).
template <class F>
struct ReferenceSetterArgument : ReferenceSetterArgument<decltype(&F::operator())> {};
template <class R, class X, class T>
struct ReferenceSetterArgument<R (X::*)(T*)> {
  using type = T;
};
template <class R, class L, class C, class T>
struct ReferenceSetterArgument<R (L::*)(C&, T*) const> {
  using type = T;
};

template <class C>
class PropertyBuilder {
 public:
  explicit PropertyBuilder(std::vector<PropertyInfo>& out) : out_(out) {}

  template <class Get, class Set = std::nullptr_t>
  PropertyDeclaration Integer(std::string name, Get get, Set set = nullptr) {
    return Add(std::move(name), PropertyKind::Integer, "Integer", {}, get, set,
               [](const Variant& v) { return v.AsInteger(); });
  }
  template <class Get, class Set = std::nullptr_t>
  PropertyDeclaration Float(std::string name, Get get, Set set = nullptr) {
    return Add(std::move(name), PropertyKind::Float, "Double", {}, get, set,
               [](const Variant& v) { return v.AsDouble(); });
  }
  template <class Get, class Set = std::nullptr_t>
  PropertyDeclaration String(std::string name, Get get, Set set = nullptr) {
    return Add(std::move(name), PropertyKind::String, "string", {}, get, set,
               [](const Variant& v) { return v.AsString(); });
  }
  // A Boolean is the enumeration False, True.
  template <class Get, class Set = std::nullptr_t>
  PropertyDeclaration Boolean(std::string name, Get get, Set set = nullptr) {
    return Add(std::move(name), PropertyKind::Enumeration, "Boolean", {"False", "True"}, get, set,
               [](const Variant& v) { return v.AsInteger() != 0; });
  }
  // An enumeration whose values are named by ordinal.
  template <class E, class Get, class Set = std::nullptr_t>
  PropertyDeclaration Enumeration(std::string name, std::vector<std::string> names, Get get,
                                  Set set = nullptr) {
    return Add(std::move(name), PropertyKind::Enumeration, "", std::move(names), get, set,
               [](const Variant& v) { return static_cast<E>(v.AsInteger()); });
  }
  // A set held as a bit mask; names[i] is bit i.
  template <class Get, class Set = std::nullptr_t>
  PropertyDeclaration SetOf(std::string name, std::vector<std::string> names, Get get,
                            Set set = nullptr) {
    return Add(std::move(name), PropertyKind::Set, "", std::move(names), get, set,
               [](const Variant& v) { return static_cast<unsigned>(v.AsInt64()); });
  }
  // A sub-object (a font, a string list, a field): the path walk continues into it. The
  // declared type is the class the getter returns.
  template <class Get>
  PropertyDeclaration Object(std::string name, Get get) {
    using Result = std::remove_cvref_t<std::remove_pointer_t<std::invoke_result_t<Get, C&>>>;
    PropertyInfo info;
    info.name = std::move(name);
    info.kind = PropertyKind::Object;
    info.typeName = StaticClassNameOf<Result>();
    info.object = [get](TPersistent& self) -> TPersistent* {
      return std::invoke(get, static_cast<C&>(self));
    };
    out_.push_back(std::move(info));
    return PropertyDeclaration(out_, out_.size() - 1);
  }
  // An object property that refers to another component; the setter takes a T* and the
  // declared type is T.
  template <class Get, class Set>
  PropertyDeclaration Object(std::string name, Get get, Set set) {
    using Target = typename ReferenceSetterArgument<Set>::type;
    PropertyDeclaration declaration = Object(std::move(name), get);
    PropertyInfo& info = out_.back();
    info.typeName = StaticClassNameOf<Target>();
    info.setObject = [set](TPersistent& self, TPersistent* value) {
      auto* typed = dynamic_cast<Target*>(value);
      if (value && !typed) return false;
      std::invoke(set, static_cast<C&>(self), typed);
      return true;
    };
    return declaration;
  }
  // An event member (core::Event<...> C::*, also one a base class declares).
  template <class Ev, class Base>
  PropertyDeclaration EventProperty(std::string name, Ev Base::*member) {
    static_assert(std::is_base_of_v<Base, C>);
    PropertyInfo info;
    info.name = std::move(name);
    info.kind = PropertyKind::Event;
    info.getEvent = [member](TPersistent& self) {
      return (static_cast<Base&>(static_cast<C&>(self)).*member).Value();
    };
    info.setEvent = [member](TPersistent& self, const std::any& v) {
      return (static_cast<Base&>(static_cast<C&>(self)).*member).SetValue(v);
    };
    info.getEventName = [member](TPersistent& self) {
      return (static_cast<Base&>(static_cast<C&>(self)).*member).HandlerName();
    };
    info.bindEvent = [member](TPersistent& self, const std::any& v, const std::string& name) {
      const auto* handler = std::any_cast<typename Ev::Handler>(&v);
      if (!handler) return false;
      static_cast<Base&>(static_cast<C&>(self)).*member = Ev(*handler, name);
      return true;
    };
    out_.push_back(std::move(info));
    return PropertyDeclaration(out_, out_.size() - 1);
  }

 private:
  template <class Get, class Set, class Convert>
  PropertyDeclaration Add(std::string name, PropertyKind kind, std::string typeName,
                          std::vector<std::string> names, Get get, Set set, Convert convert) {
    PropertyInfo info;
    info.name = std::move(name);
    info.kind = kind;
    info.typeName = std::move(typeName);
    info.names = std::move(names);
    info.get = [get](TPersistent& self) {
      return ToVariant(std::invoke(get, static_cast<C&>(self)));
    };
    if constexpr (!std::is_same_v<Set, std::nullptr_t>) {
      info.set = [set, convert](TPersistent& self, const Variant& v) {
        std::invoke(set, static_cast<C&>(self), convert(v));
      };
    }
    out_.push_back(std::move(info));
    return PropertyDeclaration(out_, out_.size() - 1);
  }
  template <class T>
  static Variant ToVariant(const T& value) {
    if constexpr (std::is_enum_v<T>)
      return Variant(static_cast<int32_t>(value));
    else if constexpr (std::is_same_v<T, bool>)
      return Variant(static_cast<int32_t>(value ? 1 : 0));
    else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4)
      return Variant(static_cast<int32_t>(value));
    else if constexpr (std::is_integral_v<T>)
      return Variant(static_cast<int64_t>(value));
    else
      return Variant(value);
  }
  std::vector<PropertyInfo>& out_;
};

// Declares a class's name and its published property table, defined in the .cpp with
// ORM_PROPERTIES. ORM_CLASS_NO_PROPERTIES is for a class that publishes nothing new.
#define ORM_CLASS(Name)                                                            \
 public:                                                                           \
  static const ::core::PropertyTable& ClassTable();                                \
  const ::core::PropertyTable& Published() const override { return ClassTable(); } \
  static const char* StaticClassName() { return #Name; }                           \
  const char* ClassName() const override { return #Name; }                         \
                                                                                   \
 private:

#define ORM_CLASS_NO_PROPERTIES(Name, Base)                                       \
 public:                                                                          \
  static const ::core::PropertyTable& ClassTable() { return Base::ClassTable(); } \
  static const char* StaticClassName() { return #Name; }                          \
  const char* ClassName() const override { return #Name; }                        \
                                                                                  \
 private:

// ORM_PROPERTIES(TEdit, TControl) { p.String("Text", &TEdit::Text, &TEdit::SetText); }
#define ORM_PROPERTIES(Name, Base)                                                             \
  static void Name##_FillProperties(::core::PropertyBuilder<Name>& p);                         \
  const ::core::PropertyTable& Name::ClassTable() {                                            \
    static const ::core::PropertyTable table(&Base::ClassTable(), static_cast<Name*>(nullptr), \
                                             Name##_FillProperties);                           \
    return table;                                                                              \
  }                                                                                            \
  static void Name##_FillProperties([[maybe_unused]] ::core::PropertyBuilder<Name>& p)

class TPersistent : public TObject {
 public:
  static const PropertyTable& ClassTable();
  virtual const PropertyTable& Published() const { return ClassTable(); }
  static const char* StaticClassName() { return "TPersistent"; }
  const char* ClassName() const override { return "TPersistent"; }
  // The text form of an object that the path walk of property settings ends on; a string
  // list takes its lines (true), most objects take no text (false).
  virtual bool SetObjectText(const std::string&) { return false; }
};

// Published properties by name (without regard to case). A property that does not exist is
// absent: reads give an empty result, writes do nothing.
const PropertyInfo* FindProperty(const TPersistent* object, std::string_view name);
std::string GetStringProp(TPersistent* object, std::string_view name);
Variant GetOrdinalProp(TPersistent* object, std::string_view name);
TPersistent* GetObjectProp(TPersistent* object, std::string_view name);
std::any GetEventProp(TPersistent* object, std::string_view name);
bool SetStringProp(TPersistent* object, std::string_view name, const std::string& value);
bool SetOrdinalProp(TPersistent* object, std::string_view name, int64_t value);
bool SetEventProp(TPersistent* object, std::string_view name, const std::any& value);
// Binds an event to a published handler (as FindHandler gives it) under the handler's name;
// false when the event is missing or the signatures differ.
bool BindEventProp(TPersistent* object, std::string_view name, const std::any& handler,
                   const std::string& handlerName);
// The name of the published handler an event is bound to ("" when unbound or set in code).
std::string GetEventHandlerName(TPersistent* object, std::string_view name);
// Points an object property that refers to another object at `value` (null: at none);
// false when the property is missing, owns its object, or `value` is of another class.
bool SetObjectProp(TPersistent* object, std::string_view name, TPersistent* value);
bool IsReferenceProperty(const PropertyInfo& property);
// Sets a property from its text the way settings files give it: enumerations by name, sets
// as "[a,b]" of member names, integers as numbers, strings as they are, a reference to a
// component as the name of a component of the same owner ("" for none). False when the
// property is missing, read-only, or the text does not fit its kind.
bool SetPropertyFromText(TPersistent* object, const PropertyInfo& property,
                         const std::string& text);

// A property reached by a dotted path ("Font.Name"): every segment but the last must be an
// object property. Both members are null when a segment is missing or an object is nil.
struct PropertyTarget {
  TPersistent* object = nullptr;
  const PropertyInfo* property = nullptr;
  explicit operator bool() const { return property != nullptr; }
};
PropertyTarget FindPropertyPath(TPersistent* root, std::string_view path, char separator = '.');

class TComponent : public TPersistent {
  ORM_CLASS(TComponent)
 public:
  enum class Operation { Insert, Remove };

  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // Frees the component. The component's own classes are still whole while it frees what it
  // owns, so owned components may call back into it. Prefer this to delete.
  void Free();

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // Raises core::Exception when the owner already has a component of that name.
  void SetName(const std::string& name);
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  const std::vector<TComponent*>& ComponentList() const { return components_; }
  int ComponentIndex() const;
  TComponent* FindComponent(std::string_view name) const;  // without regard to case

  // `other` is told (Notification with Remove) when this component is freed, and the other
  // way round.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);
  virtual void Notification(TComponent* component, Operation operation);

  bool IsDestroying() const { return destroying_; }
  bool IsLoading() const { return loading_; }
  void SetLoading(bool loading) { loading_ = loading; }

  // A token that turns false once the component starts being freed; Weak<T> holds one so
  // that code running after a handler can tell whether the handler freed the component.
  std::shared_ptr<const bool> AliveToken() const;
  bool IsAlive() const { return !freeing_; }

  // Called once after a design has created and set up every component of its root, before
  // the root's creation event. Clears the loading flag.
  virtual void Loaded();

  // Handlers a window or data module publishes by name, so designs bind events to them.
  void PublishHandler(std::string name, std::any handler);
  // Publishes a member function as the handler of the event type with the same parameters;
  // a virtual member is called virtually, so a derived class's override is what runs.
  template <class Self, class Class, class... Args>
  void PublishHandler(std::string name, Self* self, void (Class::*method)(Args...)) {
    static_assert(std::is_base_of_v<Class, Self>);
    PublishHandler(std::move(name),
                   std::any(typename Event<Args...>::Handler([self, method](Args... args) {
                     (self->*method)(std::forward<Args>(args)...);
                   })));
  }
  std::any FindHandler(std::string_view name) const;
  // A published handler as an event value that carries its name (unassigned when the name
  // is missing or the signature differs): field->OnSetText = dm->PublishedEvent<...>("...").
  template <class E>
  E PublishedEvent(const std::string& name) const {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return E();
    const auto* handler = std::any_cast<typename E::Handler>(&it->second);
    return handler ? E(*handler, name) : E();
  }
  // Binds an event property of `component` to a handler of this component; false when
  // the event or the handler is missing or their signatures differ.
  bool BindEvent(TComponent* component, std::string_view eventName, std::string_view handlerName);

 protected:
  // Called by Free while the object is whole: frees owned components, last created first.
  virtual void BeforeDestruction();
  void DestroyComponents();

 private:
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  void NotifyRemoval();

  void MarkFreeing();

  TComponent* owner_ = nullptr;
  std::string name_;
  int tag_ = 0;
  bool destroying_ = false;
  bool freeing_ = false;
  mutable std::shared_ptr<bool> alive_;
  bool loading_ = false;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  struct NoCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::map<std::string, std::any, NoCase> handlers_;
};

// A reference to a component that reads as null once the component is being freed. Every
// delivery of input or of a posted message holds one, because a handler may free its target.
template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(T* component) : component_(component) {
    if (component) alive_ = component->AliveToken();
  }
  T* Get() const { return alive_ && *alive_ ? component_ : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  T* component_ = nullptr;
  std::shared_ptr<const bool> alive_;
};

// Frees a component through TComponent::Free; for components held outside an owner.
struct FreeComponent {
  void operator()(TComponent* component) const {
    if (component) component->Free();
  }
};
template <class T>
using Owned = std::unique_ptr<T, FreeComponent>;

template <class T, class... Args>
Owned<T> MakeOwned(Args&&... args) {
  return Owned<T>(new T(std::forward<Args>(args)...));
}

}  // namespace core
