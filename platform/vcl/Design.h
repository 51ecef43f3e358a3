#pragma once
// Designs: the components of a window or data module with their names, parents, settings
// and event bindings, written in one block per class in its constructor. Base constructors
// run first, so the inherited design runs first and a derived design adds or changes only
// what it names.
//
//   TSampleForm::TSampleForm(TComponent* owner) : TForm(owner) {
//     TDesigner d(this);
//     d.Self().Set("Caption", "Sample").Set("KeyPreview", true).On("OnKeyDown", "FormKeyDown");
//     d.Add(pnlTop, "pnlTop", this).Set("Align", "alTop").Set("Height", 40);
//     d.Add(edName, "edName", pnlTop).Set("Left", 8).Set("Hint", "[F2]Lookup");
//     d.Handler("FormKeyDown", &TSampleForm::FormKeyDown);
//   }
//
// Settings go through the published properties by name, so a design reads like a design
// table; a name that is not a property is a design error and raises at once. A property
// that refers to another component takes the component or its name
// (.Set("DataSource", "dsMain")); names and event bindings are resolved when the design
// is complete (after the most derived constructor), so a derived design may name
// components and handlers it adds itself.
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/vcl/Controls.h"

namespace vcl {

// A mistake in a design (an unknown property, a value of the wrong kind, a missing handler).
class EDesignError : public core::Exception {
 public:
  using core::Exception::Exception;
  const char* ClassName() const override { return "EDesignError"; }
};

// The part of a design root (window, data module) that remembers the design until it is
// complete.
class TDesignState {
 public:
  virtual ~TDesignState() = default;
  void AddBinding(TComponent* component, std::string event, std::string handler);
  // A reference property (by its path from the component) that names a component of the
  // root; resolved when the design is complete.
  void AddReference(TComponent* component, std::string path, std::string target);

 protected:
  // Binds the events, fixes the tab orders, calls Loaded on every component the root owns
  // and on the root, and lays the controls out.
  void CompleteDesign(TComponent& root);

 private:
  struct Binding {
    core::Weak<TComponent> component;
    std::string event;
    std::string handler;
  };
  struct Reference {
    core::Weak<TComponent> component;
    std::string path;
    std::string target;
  };
  void ResolveReferences(TComponent& root);
  std::vector<Binding> bindings_;
  std::vector<Reference> references_;
};

// Sets published properties of one component of a design. A reference property given as
// text is handed to the state to resolve later.
void SetDesignProperty(TComponent& component, std::string_view path, std::string_view text,
                       TDesignState& state);
void SetDesignProperty(TComponent& component, std::string_view path, int64_t value);
void SetDesignProperty(TComponent& component, std::string_view path, TPersistent* value);

template <class T>
class TDesignItem {
 public:
  TDesignItem(T& component, TDesignState& state) : component_(component), state_(state) {}

  // A published property by name; a dotted path reaches sub-objects ("Font.Name"). Text
  // takes names for enumerations, sets ("[fsBold]"), colours, character sets and cursors.
  TDesignItem& Set(std::string_view path, std::string_view text) {
    SetDesignProperty(component_, path, text, state_);
    return *this;
  }
  TDesignItem& Set(std::string_view path, const char* text) {
    return Set(path, std::string_view(text));
  }
  TDesignItem& Set(std::string_view path, const std::string& text) {
    return Set(path, std::string_view(text));
  }
  TDesignItem& Set(std::string_view path, int value) { return Set(path, int64_t(value)); }
  TDesignItem& Set(std::string_view path, int64_t value) {
    SetDesignProperty(component_, path, value);
    return *this;
  }
  TDesignItem& Set(std::string_view path, bool value) { return Set(path, int64_t(value ? 1 : 0)); }
  // A reference property pointed at a component (or at none with nullptr).
  template <class Target>
  requires std::derived_from<Target, TPersistent> TDesignItem& Set(std::string_view path,
                                                                   Target* value) {
    SetDesignProperty(component_, path, static_cast<TPersistent*>(value));
    return *this;
  }
  TDesignItem& Set(std::string_view path, std::nullptr_t) {
    SetDesignProperty(component_, path, static_cast<TPersistent*>(nullptr));
    return *this;
  }
  // Binds an event property to a handler the root publishes.
  TDesignItem& On(std::string_view event, std::string_view handler) {
    state_.AddBinding(&component_, std::string(event), std::string(handler));
    return *this;
  }
  // Typed settings that are not properties (list items, panels, columns).
  template <class F>
  TDesignItem& With(F&& settings) {
    settings(component_);
    return *this;
  }

  T& operator*() const { return component_; }
  T* operator->() const { return &component_; }
  operator T*() const { return &component_; }

 private:
  T& component_;
  TDesignState& state_;
};

// Placement of a designed control on its parent; other units add placements (menu items
// in menus, tab sheets in page controls).
void PlaceIn(TControl& control, TWinControl& parent);

template <class Root>
class TDesigner {
 public:
  explicit TDesigner(Root* root) : root_(*root) { root_.SetLoading(true); }

  // Creates a component owned by the root, names it and stores it in `field`.
  template <class T>
  TDesignItem<T> Add(T*& field, std::string name) {
    T* component = new T(&root_);
    component->SetLoading(true);
    field = component;
    component->SetName(name);
    return TDesignItem<T>(*component, root_);
  }
  // The same, placed on a parent (a control, a menu, a menu item, a page control).
  template <class T, class Parent>
  TDesignItem<T> Add(T*& field, std::string name, Parent* parent) {
    TDesignItem<T> item = Add(field, std::move(name));
    if (parent) PlaceIn(*field, *parent);
    return item;
  }
  // A component the root owns that needs no field of its own.
  template <class T>
  TDesignItem<T> Add(std::string name) {
    T* component = nullptr;
    return Add(component, std::move(name));
  }
  template <class T, class Parent>
  TDesignItem<T> Add(std::string name, Parent* parent) {
    T* component = nullptr;
    return Add(component, std::move(name), parent);
  }
  // An inherited component: settings of a derived design.
  template <class T>
  TDesignItem<T> Change(T* component) {
    if (!component)
      throw EDesignError("Design of " + std::string(root_.ClassName()) +
                         ": an inherited component is missing");
    return TDesignItem<T>(*component, root_);
  }
  TDesignItem<Root> Self() { return TDesignItem<Root>(root_, root_); }

  // Publishes a handler of the root under a name the bindings use.
  template <class Method>
  void Handler(std::string name, Method method) {
    root_.PublishHandler(std::move(name), &root_, method);
  }

 private:
  Root& root_;
};

}  // namespace vcl
