/*
 * Carries late-bound calls from Call, Get and Put through one helper to the target's Invoke, and
 * creates objects by class name. The helper turns the arguments into a list of pointers, so a
 * callee writes straight into variants passed by reference. DispatchObject answers from a table of
 * members filled by its Add methods. The registry is a single map shared by the whole program,
 * which ScopedOleClass changes and then restores.
 */
#include "platform/core/Dispatch.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

namespace core {

Variant& Params::operator[](size_t index) const {
  if (index >= items_.size()) throw EOleException("Invalid number of parameters");
  return *items_[index];
}

Params Params::First(size_t count) const {
  if (count > items_.size()) throw EOleException("Invalid number of parameters");
  return Params(std::vector<Variant*>(items_.begin(), items_.begin() + static_cast<long>(count)));
}

Variant Params::Optional(size_t index, const Variant& fallback) const {
  return index < items_.size() ? *items_[index] : fallback;
}

namespace {

Variant InvokeWith(Dispatch& target, std::string_view name, InvokeKind kind,
                   std::vector<Arg>& args) {
  std::vector<Variant*> pointers;
  pointers.reserve(args.size());
  // The pointers lead into args or to the caller's own variants, so args must neither grow nor go
  // away before Invoke returns.
  for (Arg& a : args) pointers.push_back(&a.Target());
  Params params(std::move(pointers));
  return target.Invoke(name, kind, params);
}

}  // namespace

Variant Dispatch::Call(std::string_view method, std::vector<Arg> args) {
  return InvokeWith(*this, method, InvokeKind::Method, args);
}

Variant Dispatch::Get(std::string_view property, std::vector<Arg> args) {
  return InvokeWith(*this, property, InvokeKind::PropertyGet, args);
}

void Dispatch::Put(std::string_view property, Variant value) {
  Put(property, {}, std::move(value));
}

void Dispatch::Put(std::string_view property, std::vector<Arg> indexes, Variant value) {
  // The value goes last, where DispatchObject looks for it: writing 7 at indexes 2 and 3 passes 2,
  // 3, 7.
  indexes.emplace_back(std::move(value));
  InvokeWith(*this, property, InvokeKind::PropertyPut, indexes);
}

void RaiseUnknownMember(std::string_view name) {
  throw EOleError("Method '" + std::string(name) + "' not supported by automation object");
}

bool DispatchObject::NoCase::operator()(std::string_view a, std::string_view b) const {
  return CompareText(a, b) < 0;
}

void DispatchObject::AddMethod(std::string name, MethodFn method) {
  // Fills one slot of the entry, creating the entry if needed, so a name can serve as both a
  // method and a property.
  members_[std::move(name)].method = std::move(method);
}

void DispatchObject::AddProperty(std::string name, GetterFn getter, SetterFn setter) {
  Member& m = members_[std::move(name)];
  m.getter = std::move(getter);
  m.setter = std::move(setter);
}

void DispatchObject::AddIndexedProperty(std::string name, GetterFn getter, IndexedSetterFn setter) {
  Member& m = members_[std::move(name)];
  m.getter = std::move(getter);
  m.indexedSetter = std::move(setter);
}

bool DispatchObject::HasMember(std::string_view name) const {
  return members_.find(name) != members_.end();
}

Variant DispatchObject::Invoke(std::string_view name, InvokeKind kind, Params& params) {
  auto it = members_.find(name);
  if (it == members_.end()) RaiseUnknownMember(name);
  Member& m = it->second;
  switch (kind) {
    case InvokeKind::Method:
      // A property read may be written as a call, as automation allows.
      if (m.method) return m.method(params);
      if (m.getter) return m.getter(params);
      break;
    case InvokeKind::PropertyGet:
      if (m.getter) return m.getter(params);
      if (m.method) return m.method(params);
      break;
    case InvokeKind::PropertyPut: {
      if (params.Count() == 0) throw EOleException("Invalid number of parameters");
      const Variant& value = params[params.Count() - 1];
      if (m.indexedSetter) {
        Params indexes = params.First(params.Count() - 1);
        m.indexedSetter(indexes, value);
        return Variant();
      }
      if (m.setter) {
        if (params.Count() != 1) throw EOleException("Invalid number of parameters");
        m.setter(value);
        return Variant();
      }
      break;
    }
  }
  // Reached when the member exists but has nothing for this kind, such as a write to a property
  // added without a setter; the error is the same as for an unknown name.
  RaiseUnknownMember(name);
}

namespace {

// A static inside the function is built on first use, so classes can be registered from static
// initialisers elsewhere.
std::map<std::string, OleFactory, std::less<>>& Registry() {
  static std::map<std::string, OleFactory, std::less<>> registry;
  return registry;
}

std::string RegistryKey(const std::string& progId) { return UpperCase(progId); }

}  // namespace

void RegisterOleClass(const std::string& progId, OleFactory factory) {
  Registry()[RegistryKey(progId)] = std::move(factory);
}

void UnregisterOleClass(const std::string& progId) { Registry().erase(RegistryKey(progId)); }

bool IsOleClassRegistered(const std::string& progId) {
  return Registry().count(RegistryKey(progId)) > 0;
}

DispatchPtr CreateOleObject(const std::string& progId) {
  auto it = Registry().find(RegistryKey(progId));
  // An entry holding an empty factory fails like a missing one, instead of being called.
  if (it == Registry().end() || !it->second) throw EOleSysError("Invalid class string");
  return it->second();
}

ScopedOleClass::ScopedOleClass(std::string progId, OleFactory factory)
    : progId_(std::move(progId)) {
  // The earlier factory must be copied before the registration below overwrites it.
  auto it = Registry().find(RegistryKey(progId_));
  if (it != Registry().end()) previous_ = it->second;
  RegisterOleClass(progId_, std::move(factory));
}

ScopedOleClass::~ScopedOleClass() {
  // Scopes for the same class must end in reverse order of creation, as local variables do, or an
  // older factory replaces one still in use.
  if (previous_)
    RegisterOleClass(progId_, std::move(previous_));
  else
    UnregisterOleClass(progId_);
}

}  // namespace core
