#pragma once
// Late binding: objects that answer method calls and property reads and writes by name
// (without regard to case), with variant arguments passed by value or by reference, and the
// registry that creates such objects by class name.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"

namespace core {

// One argument of a late-bound call: a value, or a reference to the caller's variant that the
// callee may write (a `var` parameter).
class Arg {
 public:
  Arg(Variant value) : value_(std::move(value)) {}
  template <typename T>
  requires std::is_constructible_v<Variant, T> Arg(T value) : value_(Variant(std::move(value))) {}
  static Arg ByRef(Variant& target) {
    Arg a{Variant()};
    a.ref_ = &target;
    return a;
  }
  Variant& Target() { return ref_ ? *ref_ : value_; }

 private:
  Variant value_;
  Variant* ref_ = nullptr;
};

// The arguments as the callee sees them, in call order. Writing an element writes the caller's
// variant when it was passed by reference.
class Params {
 public:
  explicit Params(std::vector<Variant*> items) : items_(std::move(items)) {}
  size_t Count() const { return items_.size(); }
  // Raises EOleException "Invalid number of parameters" for an argument that was not passed.
  Variant& operator[](size_t index) const;
  // The argument or, when it was not passed, the default.
  Variant Optional(size_t index, const Variant& fallback = Variant()) const;
  // The first `count` arguments (the index arguments of a property write, whose value is
  // the last argument).
  Params First(size_t count) const;

 private:
  std::vector<Variant*> items_;
};

enum class InvokeKind { Method, PropertyGet, PropertyPut };

class Dispatch : public std::enable_shared_from_this<Dispatch> {
 public:
  virtual ~Dispatch() = default;
  // Raises EOleError naming the member when the object has no such member.
  virtual Variant Invoke(std::string_view name, InvokeKind kind, Params& params) = 0;

  Variant Call(std::string_view method, std::vector<Arg> args = {});
  Variant Get(std::string_view property, std::vector<Arg> args = {});
  void Put(std::string_view property, Variant value);
  // An indexed write (Cells[row, col] := value): the index arguments, then the value.
  void Put(std::string_view property, std::vector<Arg> indexes, Variant value);
};

// A dispatch object whose members are registered by name in its constructor.
class DispatchObject : public Dispatch {
 public:
  using MethodFn = std::function<Variant(Params&)>;
  using GetterFn = std::function<Variant(Params&)>;
  using SetterFn = std::function<void(const Variant&)>;
  using IndexedSetterFn = std::function<void(Params& indexes, const Variant&)>;

  Variant Invoke(std::string_view name, InvokeKind kind, Params& params) override;
  bool HasMember(std::string_view name) const;

 protected:
  void AddMethod(std::string name, MethodFn method);
  // A property written without index arguments; a write with index arguments raises
  // EOleException "Invalid number of parameters".
  void AddProperty(std::string name, GetterFn getter, SetterFn setter = {});
  // A property whose writes take index arguments before the value.
  void AddIndexedProperty(std::string name, GetterFn getter, IndexedSetterFn setter);

 private:
  struct Member {
    MethodFn method;
    GetterFn getter;
    SetterFn setter;
    IndexedSetterFn indexedSetter;
  };
  struct NoCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::map<std::string, Member, NoCase> members_;
};

[[noreturn]] void RaiseUnknownMember(std::string_view name);

// The automation registry: classes created by class name ("Quarnel.Class1" ...).
using OleFactory = std::function<DispatchPtr()>;
void RegisterOleClass(const std::string& progId, OleFactory factory);
void UnregisterOleClass(const std::string& progId);
bool IsOleClassRegistered(const std::string& progId);
// Raises EOleSysError "Invalid class string" for a class name nobody registered.
DispatchPtr CreateOleObject(const std::string& progId);

// Registers a class for the lifetime of a scope and puts back what was there before.
class ScopedOleClass {
 public:
  ScopedOleClass(std::string progId, OleFactory factory);
  ~ScopedOleClass();
  ScopedOleClass(const ScopedOleClass&) = delete;
  ScopedOleClass& operator=(const ScopedOleClass&) = delete;

 private:
  std::string progId_;
  OleFactory previous_;
};

// Convenience for calls on a variant that holds an object.
inline Variant CallOn(const Variant& object, std::string_view method, std::vector<Arg> args = {}) {
  return object.AsDispatch()->Call(method, std::move(args));
}

}  // namespace core
