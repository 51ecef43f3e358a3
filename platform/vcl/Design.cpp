/*
 * Applies a design's property values to components and finishes the design once its components
 * exist. Numbers, plain text and object pointers are set at once, while references given by name
 * and event handlers are queued in a TDesignState, since what they name may not exist yet.
 * CompleteDesign then drains both queues against the root component and runs the load steps, so it
 * belongs after the last queued entry. Failures surface as EDesignError, naming the component and
 * the property, event or handler concerned.
 */
#include "platform/vcl/Design.h"

#include "platform/vcl/Graphics.h"

namespace vcl {

namespace {

std::string Describe(const TComponent& component) {
  std::string name = component.Name().empty() ? "(unnamed)" : component.Name();
  return std::string(component.ClassName()) + " " + name;
}

core::PropertyTarget FindOrFail(TComponent& component, std::string_view path) {
  core::PropertyTarget target = core::FindPropertyPath(&component, path);
  if (!target)
    throw EDesignError("Design: " + Describe(component) + " has no property " + std::string(path));
  return target;
}

}  // namespace

void TDesignState::AddBinding(TComponent* component, std::string event, std::string handler) {
  bindings_.push_back({component, std::move(event), std::move(handler)});
}

void TDesignState::AddReference(TComponent* component, std::string path, std::string target) {
  references_.push_back({component, std::move(path), std::move(target)});
}

// The queue is swapped into a local list first, so each entry is tried once: a second call does
// not repeat it, and a throw drops the entries not yet reached.
void TDesignState::ResolveReferences(TComponent& root) {
  std::vector<Reference> references;
  references.swap(references_);
  for (const Reference& r : references) {
    TComponent* component = r.component.Get();
    // An entry whose component no longer exists is skipped silently, whereas a bad path or name
    // throws.
    if (!component) continue;
    core::PropertyTarget target = FindOrFail(*component, r.path);
    TComponent* named = root.FindComponent(r.target);
    // The root's components win; only when the root has no such name is the component's own owner
    // searched, which lets components nested under another owner refer to their siblings.
    if (!named && component->Owner() && component->Owner() != &root)
      named = component->Owner()->FindComponent(r.target);
    std::string where = "Design of " + Describe(root) + ": " + Describe(*component) + "." + r.path;
    if (!named) throw EDesignError(where + " names no component " + r.target);
    if (!target.property->setObject(*target.object, named))
      throw EDesignError(where + " cannot refer to " + Describe(*named));
  }
}

// The order matters: references and events are in place before any Loaded runs, so code there can
// use linked components and fire handlers. Owned components are loaded before the root, so the
// root's Loaded finds them ready; realigning comes last and goes from the root to the owned
// components.
void TDesignState::CompleteDesign(TComponent& root) {
  ResolveReferences(root);
  std::vector<Binding> bindings;
  bindings.swap(bindings_);
  for (const Binding& b : bindings) {
    TComponent* component = b.component.Get();
    if (!component) continue;
    std::any handler = root.FindHandler(b.handler);
    if (!handler.has_value())
      throw EDesignError("Design of " + Describe(root) + ": no handler " + b.handler);
    if (!core::BindEventProp(component, b.event, handler, b.handler))
      throw EDesignError("Design of " + Describe(root) + ": " + Describe(*component) +
                         " has no event " + b.event + " that takes " + b.handler);
  }
  // Weak pointers in a copied list keep the later loops valid if a Loaded call adds or destroys
  // components; those added then get none of these steps here.
  std::vector<core::Weak<TComponent>> owned;
  for (TComponent* c : root.ComponentList()) owned.emplace_back(c);
  if (auto* windowed = dynamic_cast<TWinControl*>(&root)) windowed->FixupTabList();
  for (const auto& c : owned)
    if (auto* windowed = dynamic_cast<TWinControl*>(c.Get())) windowed->FixupTabList();
  for (const auto& c : owned)
    if (TComponent* component = c.Get()) component->Loaded();
  root.Loaded();
  if (auto* windowed = dynamic_cast<TWinControl*>(&root)) windowed->Realign();
  for (const auto& c : owned)
    if (auto* windowed = dynamic_cast<TWinControl*>(c.Get())) windowed->Realign();
}

void SetDesignProperty(TComponent& component, std::string_view path, std::string_view text,
                       TDesignState& state) {
  core::PropertyTarget target = FindOrFail(component, path);
  if (core::IsReferenceProperty(*target.property)) {
    // Empty text clears the reference immediately, as there is no name to look up later.
    if (text.empty())
      target.property->setObject(*target.object, nullptr);
    else
      state.AddReference(&component, std::string(path), std::string(text));
    return;
  }
  if (!SetPropertyText(target.object, *target.property, std::string(text)))
    throw EDesignError("Design: " + Describe(component) + "." + std::string(path) +
                       " cannot take the value \"" + std::string(text) + "\"");
}

void SetDesignProperty(TComponent& component, std::string_view path, int64_t value) {
  core::PropertyTarget target = FindOrFail(component, path);
  const core::PropertyInfo& p = *target.property;
  // Sets and enumerations take their numeric form here. A property without a setter is refused,
  // whatever its kind.
  bool ordinal = p.kind == core::PropertyKind::Integer ||
                 p.kind == core::PropertyKind::Enumeration || p.kind == core::PropertyKind::Set;
  if (!p.set || !(ordinal || p.kind == core::PropertyKind::Float))
    throw EDesignError("Design: " + Describe(component) + "." + std::string(path) +
                       " cannot take the number " + std::to_string(value));
  // A Float property gets a double, so 5 is passed as 5.0; the ordinal kinds get the int64_t
  // itself.
  if (p.kind == core::PropertyKind::Float)
    p.set(*target.object, core::Variant(static_cast<double>(value)));
  else
    p.set(*target.object, core::Variant(value));
}

void SetDesignProperty(TComponent& component, std::string_view path, TPersistent* value) {
  core::PropertyTarget target = FindOrFail(component, path);
  std::string where = "Design: " + Describe(component) + "." + std::string(path);
  if (!core::IsReferenceProperty(*target.property))
    throw EDesignError(where + " does not refer to a component");
  if (!target.property->setObject(*target.object, value)) {
    auto* named = dynamic_cast<TComponent*>(value);
    throw EDesignError(where + " cannot refer to " +
                       (named ? Describe(*named) : std::string(value->ClassName())));
  }
}

void PlaceIn(TControl& control, TWinControl& parent) { control.SetParent(&parent); }

}  // namespace vcl
