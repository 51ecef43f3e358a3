/*
 * Turns widget operations into text records appended to one log and keeps a second list, of weak
 * references, for controls that wait to be painted. Most operations only read the control's
 * current state and log it, so a control must store a new value before it tells the widget set.
 * Showing or invalidating also queues a paint. Update takes one waiting control out of the queue
 * and paints it at once, while ProcessEvents empties the queue, paints the forms in it and drops
 * the other entries.
 */
#include "platform/vcl/NullWidgetSet.h"

#include <algorithm>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Forms.h"

namespace vcl {

namespace {

std::string Flag(bool value) { return value ? "1" : "0"; }

// A published ordinal or string property as text ("" when the control has none).
std::string PropertyText(core::TComponent& component, std::string_view name) {
  const core::PropertyInfo* p = core::FindProperty(&component, name);
  // A component that lacks the property, or whose property has no getter, gives "", so callers can
  // probe for a name without knowing the control's type.
  if (!p || !p->get) return "";
  return p->get(component).AsString();
}

std::string ItemsText(core::TComponent& component) {
  // "Items" is tried before "Lines"; a property object that is not a TStrings fails the cast and
  // the search moves on.
  if (auto* list = dynamic_cast<TStrings*>(core::GetObjectProp(&component, "Items")))
    return list->Text();
  if (auto* lines = dynamic_cast<TStrings*>(core::GetObjectProp(&component, "Lines")))
    return lines->Text();
  return "";
}

}  // namespace

void TNullWidgetSet::Record(std::string op, const core::TComponent& target, std::string value) {
  // Unnamed components are logged under their class name, so two unnamed controls of one class
  // share a target in the log.
  std::string name = target.Name().empty() ? target.ClassName() : target.Name();
  calls_.push_back({std::move(op), std::move(name), std::move(value)});
}

std::optional<std::string> TNullWidgetSet::LastValue(std::string_view op,
                                                     std::string_view target) const {
  // Searches from the newest record back. An operation logged with the value "" returns that empty
  // string, which is not the same as nullopt, the answer when no record matches.
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (it->op == op && it->target == target) return it->value;
  return std::nullopt;
}

int TNullWidgetSet::CountCalls(std::string_view op, std::string_view target) const {
  int count = 0;
  // An empty target matches each record, so the count then covers the operation over all
  // components.
  for (const TWidgetCall& call : calls_)
    if (call.op == op && (target.empty() || call.target == target)) ++count;
  return count;
}

THandle TNullWidgetSet::CreateHandle(TWinControl& control) {
  // The base class supplies the number; logging it lets a later RepaintWindow record, whose target
  // is the handle, be matched to this control.
  THandle handle = TWidgetSet::CreateHandle(control);
  Record("CreateHandle", control, std::to_string(handle));
  return handle;
}

void TNullWidgetSet::DestroyHandle(TWinControl& control) { Record("DestroyHandle", control, ""); }

void TNullWidgetSet::SetParent(TControl& control) {
  // A control without a parent records "", just as one does whose parent has no name.
  Record("SetParent", control, control.Parent() ? control.Parent()->Name() : "");
}

void TNullWidgetSet::SetBounds(TControl& c) {
  Record("SetBounds", c,
         std::to_string(c.Left()) + "," + std::to_string(c.Top()) + "," +
             std::to_string(c.Width()) + "," + std::to_string(c.Height()));
}

void TNullWidgetSet::SetVisible(TControl& c) { Record("SetVisible", c, Flag(c.Visible())); }
void TNullWidgetSet::SetEnabled(TControl& c) { Record("SetEnabled", c, Flag(c.Enabled())); }
void TNullWidgetSet::SetText(TControl& c) { Record("SetText", c, c.Text()); }
void TNullWidgetSet::SetColor(TControl& c) { Record("SetColor", c, std::to_string(c.Color())); }

void TNullWidgetSet::SetFont(TControl& c) {
  const TFont& f = c.Font();
  // ",bold" is added only for a bold font, so the value has four fields for a plain font and five
  // for a bold one.
  Record("SetFont", c,
         f.Name() + "," + std::to_string(f.Height()) + "," + std::to_string(f.Charset()) + "," +
             std::to_string(f.Color()) + (f.Bold() ? ",bold" : ""));
}

void TNullWidgetSet::SetHint(TControl& c) { Record("SetHint", c, c.Hint()); }
void TNullWidgetSet::SetZOrder(TControl& c) { Record("SetZOrder", c, ""); }

void TNullWidgetSet::Invalidate(TControl& c) {
  Record("Invalidate", c, "");
  // Each call adds an entry even if the control already waits; duplicates are dropped when
  // painting. The reference is weak, so a control freed in the meantime reads as null instead of
  // dangling.
  pendingPaints_.emplace_back(&c);
}

// A window paints itself; a control that draws on a canvas is drawn onto it.
void TNullWidgetSet::Update(TControl& c) {
  Record("Update", c, "");
  auto waits = [&c](const core::Weak<core::TComponent>& entry) { return entry.Get() == &c; };
  // Without a waiting entry the call is logged but paints nothing, so a second Update in a row
  // does not paint again.
  if (std::none_of(pendingPaints_.begin(), pendingPaints_.end(), waits)) return;
  // All entries of the control go, and they go before it paints, so an Invalidate made while
  // painting queues a new entry that survives.
  pendingPaints_.erase(std::remove_if(pendingPaints_.begin(), pendingPaints_.end(), waits),
                       pendingPaints_.end());
  // The first type that matches does the painting; a control of none of these three kinds only
  // loses its entry.
  if (auto* form = dynamic_cast<TCustomForm*>(&c))
    form->IntfPaint();
  else if (auto* graphic = dynamic_cast<TGraphicControl*>(&c))
    graphic->PaintNow();
  else if (auto* custom = dynamic_cast<TCustomControl*>(&c))
    custom->PaintNow();
}

void TNullWidgetSet::SetFocus(TWinControl& c) { Record("SetFocus", c, ""); }

void TNullWidgetSet::SetEditState(TControl& c) {
  // A control that publishes neither property records just ",".
  Record("SetEditState", c, PropertyText(c, "ReadOnly") + "," + PropertyText(c, "MaxLength"));
}

void TNullWidgetSet::SetItems(TControl& c) { Record("SetItems", c, ItemsText(c)); }
void TNullWidgetSet::SetItemIndex(TControl& c) {
  Record("SetItemIndex", c, PropertyText(c, "ItemIndex"));
}
void TNullWidgetSet::SetStyle(TControl& c) { Record("SetStyle", c, PropertyText(c, "Style")); }
void TNullWidgetSet::SetDroppedDown(TControl& c) { Record("SetDroppedDown", c, ""); }

void TNullWidgetSet::SetChecked(TControl& c) {
  // "Checked" is read first and "Down" stands in when that is missing. An enumerated "State" then
  // replaces both, because it can tell a grayed box from a checked one; a "State" of another kind
  // is ignored.
  std::string value = PropertyText(c, "Checked");
  if (value.empty()) value = PropertyText(c, "Down");
  if (const core::PropertyInfo* state = core::FindProperty(&c, "State");
      state && state->kind == core::PropertyKind::Enumeration)
    value = PropertyText(c, "State");
  Record("SetChecked", c, value);
}

void TNullWidgetSet::SetPicture(TControl& c) {
  Record("SetPicture", c, PropertyText(c, "ImageIndex"));
}
void TNullWidgetSet::SetProgress(TControl& c) {
  Record("SetProgress", c, PropertyText(c, "Progress"));
}
void TNullWidgetSet::SetPages(TControl& c) { Record("SetPages", c, ""); }

void TNullWidgetSet::SetActivePage(TControl& c) {
  // A null or non-component object fails the cast and is recorded as "".
  auto* page = dynamic_cast<core::TComponent*>(core::GetObjectProp(&c, "ActivePage"));
  Record("SetActivePage", c, page ? page->Name() : "");
}

void TNullWidgetSet::SetPanels(TControl& c) { Record("SetPanels", c, ""); }
void TNullWidgetSet::SetGrid(TControl& c) { Record("SetGrid", c, ""); }

void TNullWidgetSet::SetCell(TControl& c, int col, int row) {
  Record("SetCell", c, std::to_string(col) + "," + std::to_string(row));
}

void TNullWidgetSet::ShowWindow(TCustomForm& form) {
  Record("ShowWindow", form, form.Caption());
  // A shown window waits for its first paint just like an invalidated one.
  pendingPaints_.emplace_back(&form);
}

void TNullWidgetSet::HideWindow(TCustomForm& form) { Record("HideWindow", form, ""); }

void TNullWidgetSet::SetWindowState(TCustomForm& form) {
  Record("SetWindowState", form, PropertyText(form, "WindowState"));
}

void TNullWidgetSet::SetBorder(TCustomForm& form) {
  Record("SetBorder", form, PropertyText(form, "BorderStyle"));
}

void TNullWidgetSet::SetMenu(TCustomForm& form) {
  Record("SetMenu", form, form.Menu() ? form.Menu()->Name() : "");
}

void TNullWidgetSet::BringToFront(TCustomForm& form) { Record("BringToFront", form, ""); }
void TNullWidgetSet::BeginModal(TCustomForm& form) { Record("BeginModal", form, ""); }
void TNullWidgetSet::EndModal(TCustomForm& form) { Record("EndModal", form, ""); }

void TNullWidgetSet::RepaintWindow(THandle handle) {
  // Only a handle is known here, with no component to name, so its number becomes the target and
  // Record is bypassed.
  calls_.push_back({"RepaintWindow", std::to_string(handle), ""});
}

void TNullWidgetSet::SetMenuItem(TMenuItem& item) {
  // The three flags follow the caption without separators: "Open,110" is an enabled, visible,
  // unchecked item.
  Record("SetMenuItem", item,
         item.Caption() + "," + Flag(item.Enabled()) + Flag(item.Visible()) + Flag(item.Checked()));
}

void TNullWidgetSet::Popup(TPopupMenu& menu, int x, int y) {
  Record("Popup", menu, std::to_string(x) + "," + std::to_string(y));
}

void TNullWidgetSet::OpenMenu(TMenuItem& item) { Record("OpenMenu", item, item.Caption()); }

void TNullWidgetSet::SetCursor(TCursor cursor) {
  // The cursor belongs to no single control, so its records share the fixed target "Screen".
  calls_.push_back({"SetCursor", "Screen", std::to_string(cursor)});
}

void TNullWidgetSet::SetHintSettings(TApplication& application) {
  Record("SetHintSettings", application, Flag(application.ShowHint()));
}

// Paints the windows that were shown or invalidated since the last time, each once.
void TNullWidgetSet::ProcessEvents(TApplication&) {
  std::vector<core::Weak<core::TComponent>> pending;
  // The queue is swapped out first. A paint that invalidates something appends to the fresh list,
  // which waits for the next call, and cannot upset the loop over this one.
  pending.swap(pendingPaints_);
  std::vector<core::TComponent*> painted;
  for (const auto& entry : pending) {
    // Freed components read as null and controls other than forms fail the cast, so both are
    // skipped, and their entries are gone after this call.
    auto* form = dynamic_cast<TCustomForm*>(entry.Get());
    if (!form || std::find(painted.begin(), painted.end(), form) != painted.end()) continue;
    painted.push_back(form);
    form->IntfPaint();
  }
}

}  // namespace vcl
