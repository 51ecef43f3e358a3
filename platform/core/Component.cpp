/*
 * Gives objects properties that can be read and written by name, and components a tree of owners.
 * Property calls look a name up in the class's table, check its kind and go through the accessor
 * functions stored there; text and dotted paths build on the same lookup. A component registers
 * with its owner on construction, and freeing one frees what it owns, tells the components linked
 * to it, then leaves its owner. Handlers published by name on a component can be bound to another
 * component's events.
 */
#include "platform/core/Component.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

namespace core {

// The search runs from the most derived class down to the base, so a republished property is found
// before the one it replaces.
const PropertyInfo* PropertyTable::Find(std::string_view name) const {
  for (const PropertyTable* table = this; table; table = table->base_)
    for (const PropertyInfo& info : table->own_)
      if (SameText(info.name, name)) return &info;
  return nullptr;
}

std::vector<const PropertyInfo*> PropertyTable::All() const {
  std::vector<const PropertyInfo*> result =
      base_ ? base_->All() : std::vector<const PropertyInfo*>{};
  // A class that publishes a property again under a base class's name replaces it.
  for (const PropertyInfo& info : own_) {
    // The replacement keeps the base property's place: base Name, Tag with a class publishing Tag,
    // Text gives Name, the new Tag, Text. The pointers refer into the tables, which must outlive
    // the result.
    auto same = std::find_if(result.begin(), result.end(), [&](const PropertyInfo* base) {
      return SameText(base->name, info.name);
    });
    if (same != result.end())
      *same = &info;
    else
      result.push_back(&info);
  }
  return result;
}

// The empty table that ends the chain of base tables.
const PropertyTable& TPersistent::ClassTable() {
  static const PropertyTable table;
  return table;
}

const PropertyInfo* FindProperty(const TPersistent* object, std::string_view name) {
  return object ? object->Published().Find(name) : nullptr;
}

std::string GetStringProp(TPersistent* object, std::string_view name) {
  const PropertyInfo* p = FindProperty(object, name);
  if (!p || p->kind != PropertyKind::String) return "";
  return p->get(*object).AsString();
}

Variant GetOrdinalProp(TPersistent* object, std::string_view name) {
  const PropertyInfo* p = FindProperty(object, name);
  // Object and event properties are declared without a get function, so this test keeps them out.
  // Float properties have one and are returned too.
  if (!p || !p->get || p->kind == PropertyKind::String) return Variant();
  return p->get(*object);
}

TPersistent* GetObjectProp(TPersistent* object, std::string_view name) {
  const PropertyInfo* p = FindProperty(object, name);
  if (!p || p->kind != PropertyKind::Object) return nullptr;
  return p->object(*object);
}

std::any GetEventProp(TPersistent* object, std::string_view name) {
  const PropertyInfo* p = FindProperty(object, name);
  if (!p || p->kind != PropertyKind::Event) return {};
  return p->getEvent(*object);
}

bool SetStringProp(TPersistent* object, std::string_view name, const std::string& value) {
  const PropertyInfo* p = FindProperty(object, name);
  if (!p || p->kind != PropertyKind::String || !p->set) return false;
  p->set(*object, Variant(value));
  return true;
}

bool SetOrdinalProp(TPersistent* object, std::string_view name, int64_t value) {
  const PropertyInfo* p = FindProperty(object, name);
  if (!p || !p->set) return false;
  if (p->kind != PropertyKind::Integer && p->kind != PropertyKind::Enumeration &&
      p->kind != PropertyKind::Set)
    return false;
  p->set(*object, Variant(value));
  return true;
}

bool SetEventProp(TPersistent* object, std::string_view name, const std::any& value) {
  const PropertyInfo* p = FindProperty(object, name);
  if (!p || p->kind != PropertyKind::Event) return false;
  return p->setEvent(*object, value);
}

bool BindEventProp(TPersistent* object, std::string_view name, const std::any& handler,
                   const std::string& handlerName) {
  // The handler must be a plain Handler of the event's exact type. A value read with GetEventProp
  // may be a Named instead, which SetEventProp accepts and this call refuses.
  const PropertyInfo* p = FindProperty(object, name);
  if (!p || p->kind != PropertyKind::Event) return false;
  return p->bindEvent(*object, handler, handlerName);
}

std::string GetEventHandlerName(TPersistent* object, std::string_view name) {
  const PropertyInfo* p = FindProperty(object, name);
  if (!p || p->kind != PropertyKind::Event) return "";
  return p->getEventName(*object);
}

bool SetObjectProp(TPersistent* object, std::string_view name, TPersistent* value) {
  const PropertyInfo* p = FindProperty(object, name);
  if (!p || !IsReferenceProperty(*p)) return false;
  return p->setObject(*object, value);
}

// setObject is filled when the property is declared with a setter; a sub-object declared with a
// getter alone has none and can't be repointed.
bool IsReferenceProperty(const PropertyInfo& property) {
  return property.kind == PropertyKind::Object && static_cast<bool>(property.setObject);
}

namespace {

// The position found is the enumeration's ordinal or the set's bit number; -1 means no such name.
int NameIndex(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return static_cast<int>(i);
  return -1;
}

// A reference given by name: a component of the same owner as the object.
bool SetReferenceFromText(TPersistent* object, const PropertyInfo& p, const std::string& text) {
  std::string name = Trim(text);
  // Empty text clears the reference and needs no owner. Otherwise the target must already exist
  // under the same owner, so components have to be created and named before references are set.
  if (name.empty()) return p.setObject(*object, nullptr);
  auto* component = dynamic_cast<TComponent*>(object);
  TComponent* owner = component ? component->Owner() : nullptr;
  TComponent* target = owner ? owner->FindComponent(name) : nullptr;
  return target && p.setObject(*object, target);
}

}  // namespace

// The property must come from the object's own class table, because its accessors cast the object
// to the declaring class without a check.
bool SetPropertyFromText(TPersistent* object, const PropertyInfo& p, const std::string& text) {
  // References are also of kind Object, so they must be handled before the sub-object case below.
  if (IsReferenceProperty(p)) return SetReferenceFromText(object, p, text);
  if (p.kind == PropertyKind::Object) {
    TPersistent* sub = p.object(*object);
    return sub && sub->SetObjectText(text);
  }
  if (p.kind == PropertyKind::Event || !p.set) return false;
  switch (p.kind) {
    case PropertyKind::String: p.set(*object, Variant(text)); return true;
    case PropertyKind::Integer: {
      int64_t value;
      // Integer properties are 32-bit: a larger number does not fit.
      if (!TryStrToInt64(text, value) || value < INT32_MIN || value > INT32_MAX) return false;
      p.set(*object, Variant(value));
      return true;
    }
    case PropertyKind::Float: {
      double value;
      if (!TryStrToFloat(text, value)) return false;
      p.set(*object, Variant(value));
      return true;
    }
    case PropertyKind::Enumeration: {
      // The text must be a value's name, not its number: for a Boolean, "true" gives index 1.
      int index = NameIndex(p.names, Trim(text));
      if (index < 0) return false;
      p.set(*object, Variant(index));
      return true;
    }
    case PropertyKind::Set: {
      // The brackets are optional. With members a, b, c, "[a,c]" sets bits 0 and 2 and stores 5. A
      // name that isn't found adds no bit, and the call still returns true.
      std::string inner = Trim(text);
      if (!inner.empty() && inner.front() == '[') inner.erase(0, 1);
      if (!inner.empty() && inner.back() == ']') inner.pop_back();
      int64_t bits = 0;
      for (const std::string& part : SplitString(inner, ',')) {
        int index = NameIndex(p.names, Trim(part));
        // Shifting a 64-bit one keeps bit 31 a positive number.
        if (index >= 0 && index <= 31) bits |= int64_t(1) << index;
      }
      p.set(*object, Variant(bits));
      return true;
    }
    default: return false;
  }
}

// For "Font.Name" the first round finds Font and moves to its object, leaving "Name"; the second
// round has no separator and returns that object with its Name property. A null sub-object ends
// the loop with an empty result.
PropertyTarget FindPropertyPath(TPersistent* root, std::string_view path, char separator) {
  TPersistent* object = root;
  while (object) {
    size_t cut = path.find(separator);
    const PropertyInfo* p = FindProperty(object, path.substr(0, cut));
    if (!p) break;
    if (cut == std::string_view::npos) return {object, p};
    if (p->kind != PropertyKind::Object) break;
    object = p->object(*object);
    path.remove_prefix(cut + 1);
  }
  return {};
}

ORM_PROPERTIES(TComponent, TPersistent) {
  p.String("Name", &TComponent::Name, &TComponent::SetName);
  p.Integer("Tag", &TComponent::Tag, &TComponent::SetTag);
}

// This ordering makes handler names that differ just in case share one entry in handlers_.
bool TComponent::NoCase::operator()(std::string_view a, std::string_view b) const {
  return CompareText(a, b) < 0;
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

// Repeats the steps of Free for a component that is deleted directly; after Free the owned list is
// already empty. The removal notice must precede RemoveComponent, which clears the owner_ it uses.
TComponent::~TComponent() {
  MarkFreeing();
  destroying_ = true;
  DestroyComponents();
  NotifyRemoval();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::Free() {
  MarkFreeing();
  // A virtual call made before delete, so overrides run while the derived parts still exist.
  BeforeDestruction();
  delete this;
}

// The token turns false before owned components go, so weak references read null throughout the
// teardown.
void TComponent::MarkFreeing() {
  freeing_ = true;
  if (alive_) *alive_ = false;
}

// The token is created on first request. One requested during freeing starts out false, and shared
// ownership lets it outlive the component.
std::shared_ptr<const bool> TComponent::AliveToken() const {
  if (!alive_) alive_ = std::make_shared<bool>(!freeing_);
  return alive_;
}

void TComponent::Loaded() { loading_ = false; }

void TComponent::BeforeDestruction() {
  // Set first, so that owned components being freed don't send their removal back through this
  // owner.
  destroying_ = true;
  DestroyComponents();
}

void TComponent::DestroyComponents() {
  // The list is read afresh each round, so components added during a Free call are freed as well.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    last->Free();  // removes itself from components_
  }
}

void TComponent::NotifyRemoval() {
  std::vector<TComponent*> notifies;
  // Taking the list away first keeps the loop steady if a Notification call changes freeNotifies_.
  // The back link is erased before the call, so the other side holds no pointer to this component
  // in its list.
  notifies.swap(freeNotifies_);
  for (TComponent* other : notifies) {
    auto& back = other->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, Operation::Remove);
  }
  if (owner_ && !owner_->destroying_) owner_->Notification(this, Operation::Remove);
}

void TComponent::SetName(const std::string& name) {
  // A change of case alone goes on: "edit1" to "Edit1" finds this component itself and is allowed.
  // Empty names skip the duplicate check, so several components may be unnamed.
  if (SameText(name, name_) && name == name_) return;
  if (owner_ && !name.empty()) {
    TComponent* existing = owner_->FindComponent(name);
    if (existing && existing != this)
      throw Exception("A component named " + name + " already exists");
  }
  name_ = name;
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  const auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Searches direct children, not their children. Unnamed components can't be found.
TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::FreeNotification(TComponent* other) {
  if (!other || other == this) return;
  // Links are added and removed on both lists together, so checking one side is enough to prevent
  // duplicates.
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end()) {
    freeNotifies_.push_back(other);
    other->freeNotifies_.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  if (!other) return;
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), other),
                      freeNotifies_.end());
  other->freeNotifies_.erase(
      std::remove(other->freeNotifies_.begin(), other->freeNotifies_.end(), this),
      other->freeNotifies_.end());
}

// The owner passes a removal on to everything it owns, so siblings drop references.
void TComponent::Notification(TComponent* component, Operation operation) {
  if (operation != Operation::Remove) return;
  // The component being removed is still in the list here and is skipped. Indexing with the size
  // read each round tolerates a list that changes during the calls.
  for (size_t i = 0; i < components_.size(); ++i)
    if (components_[i] != component) components_[i]->Notification(component, operation);
}

// Appending keeps creation order, which DestroyComponents reverses.
void TComponent::InsertComponent(TComponent* component) {
  component->owner_ = this;
  components_.push_back(component);
}

void TComponent::RemoveComponent(TComponent* component) {
  components_.erase(std::remove(components_.begin(), components_.end(), component),
                    components_.end());
  component->owner_ = nullptr;
}

// Publishing under a name already taken replaces the handler for later bindings; events bound
// earlier keep their copy.
void TComponent::PublishHandler(std::string name, std::any handler) {
  handlers_[std::move(name)] = std::move(handler);
}

std::any TComponent::FindHandler(std::string_view name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? std::any() : it->second;
}

// The handler is looked up on this component and the event on the other. The event records the
// name as spelled in this call.
bool TComponent::BindEvent(TComponent* component, std::string_view eventName,
                           std::string_view handlerName) {
  std::any handler = FindHandler(handlerName);
  if (!handler.has_value()) return false;
  return BindEventProp(component, eventName, handler, std::string(handlerName));
}

}  // namespace core
