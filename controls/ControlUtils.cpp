/*
 * Separate helpers for forms, grids, lists, tab pages and data fields; they share no state. The
 * two functions that work by field name find their controls through ForEachBoundComponent and set
 * them by property name, so a component's class matters only for the colour exception. Null for
 * the main object (form, grid, list, pages, data set, component or field) makes a helper return
 * without effect.
 */
#include "controls/ControlUtils.h"

#include <vector>

#include "controls/FDbChkBox.h"
#include "platform/core/Strings.h"
#include "platform/text/CodePage.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"

namespace {

// The components of the form whose DataField equals the name (without regard to case).
template <class Visit>
void ForEachBoundComponent(core::TComponent* form, const std::string& fieldName, Visit visit) {
  // An empty name would match components whose DataField is empty.
  if (!form || fieldName.empty()) return;
  for (core::TComponent* component : form->ComponentList())
    if (core::SameText(core::GetStringProp(component, "DataField"), fieldName)) visit(component);
}

// Whether a control shows a choice of its own (data combo box, radio group, check box),
// which the required-field colour would hide.
bool IsChoiceControl(const core::TComponent* component) {
  return dynamic_cast<const vcl::TDBComboBox*>(component) ||
         dynamic_cast<const vcl::TDBRadioGroup*>(component) ||
         dynamic_cast<const TFDbCheckBox*>(component);
}

}  // namespace

void FitGridColumns(vcl::TwwDBGrid* grid) {
  if (!grid || !grid->DataSet() || grid->DataSet()->FieldCount() == 0) return;
  const int columns = grid->ColumnCount();
  if (columns == 0) return;
  const int first = grid->ColCount() - columns;  // the indicator column, when shown
  // Starts with room for a scroll bar and 2 pixels; each column below adds its width and 1 more.
  int total =
      vcl::Application().WidgetSet().SystemMetric(vcl::TSystemMetric::HorizontalScrollBarHeight) +
      2;
  for (int col = 0; col < grid->ColCount(); ++col) total += grid->ColWidth(col) + 1;
  const int clientWidth = grid->ClientWidth();
  if (total < clientWidth) {
    // Rounds down: 100 spare pixels over 3 columns add 33 to each and leave 1 unused.
    const int growth = (clientWidth - total) / columns;
    for (int col = first; col < grid->ColCount(); ++col)
      grid->SetColWidth(col, grid->ColWidth(col) + growth);
  } else if (vcl::TWinControl* parent = grid->Parent()) {
    // Reached when the columns fill the grid or exceed it: they keep their widths and the parent's
    // client width is set instead.
    parent->SetClientWidth(total);
  }
}

void CopySelectedItems(vcl::TCustomListBox* source, vcl::TCustomListBox* target) {
  if (!source || !target) return;
  // The target is searched anew for each item, so a text selected twice in the source is added
  // once.
  for (int i = 0; i < source->Items().Count(); ++i)
    if (source->Selected(i) && target->Items().IndexOf(source->Items()[i]) < 0)
      target->Items().Add(source->Items()[i]);
}

bool IsBrowsingNonEmpty(db::TDataSet* dataSet) {
  if (!dataSet || !dataSet->Active()) return false;
  return dataSet->State() == db::TDataSetState::Browse && !dataSet->IsEmpty();
}

std::string GetComponentName(core::TComponent* component) {
  return component ? component->Name() : std::string();
}

void CollectPageEndControls(vcl::TPageControl* pages, vcl::TStrings& list,
                            vcl::TWinControl*& last) {
  constexpr int kPagesCounted = 16;
  if (!pages || !pages->Owner()) return;
  const int pageCount = std::min(pages->PageCount(), kPagesCounted);
  std::vector<vcl::TWinControl*> kept(static_cast<size_t>(pageCount), nullptr);
  for (core::TComponent* component : pages->Owner()->ComponentList()) {
    auto* control = dynamic_cast<vcl::TWinControl*>(component);
    if (!control || !control->Visible() || !control->Enabled()) continue;
    // Only direct children of a page qualify; a control inside a panel on the page is passed over.
    auto* page = dynamic_cast<vcl::TTabSheet*>(control->Parent());
    if (!page || page->PageControl() != pages) continue;
    const int index = page->PageIndex();
    if (index >= pageCount) continue;
    vcl::TWinControl*& best = kept[static_cast<size_t>(index)];
    // The highest tab order wins, and on a tie the control found first stays.
    if (!best || control->TabOrder() > best->TabOrder()) best = control;
  }
  for (int i = 0; i < pageCount; ++i) {
    // Compared with the full page count: with 20 pages the loop stops at index 15 and none is
    // treated as last.
    const bool lastPage = i == pages->PageCount() - 1;
    if (lastPage && core::SameText(pages->Pages(i)->Name(), "TbsBrowse")) continue;
    if (vcl::TWinControl* control = kept[static_cast<size_t>(i)]) {
      list.Add(control->Name());
      // Ends as the control of the highest page that has one, and keeps the caller's value when no
      // page does.
      last = control;
    }
  }
}

void ColorControlsByField(core::TComponent* form, const std::string& fields, char separator,
                          vcl::TColor color) {
  for (const std::string& part : core::SplitString(fields, separator)) {
    const std::string name = core::Trim(part);
    // An empty part ends the whole list, so "A;;B" split at ";" colours only A.
    if (name.empty()) break;
    ForEachBoundComponent(form, name, [&](core::TComponent* component) {
      // The key field colour goes to choice controls as well; other colours leave them alone.
      if (color == kKeyFieldColor || !IsChoiceControl(component))
        core::SetOrdinalProp(component, "Color", color);
    });
  }
}

void EnableControlsByField(core::TComponent* form, const std::string& fields, char separator,
                           bool enable) {
  for (const std::string& part : core::SplitString(fields, separator)) {
    std::string name = core::Trim(part);
    // Keeps what precedes the first space, so "CODE desc" gives "CODE"; without a space npos keeps
    // the whole name. Trimming first matters, as a leading space would leave nothing.
    name = name.substr(0, name.find(' '));
    ForEachBoundComponent(form, name, [&](core::TComponent* component) {
      core::SetOrdinalProp(component, "Enabled", enable ? 1 : 0);
    });
  }
}

bool SetFieldValue(db::TField* field, const std::string& text, bool asEditText) {
  if (!field) return false;
  const bool readOnly = field->ReadOnly();
  // Lifted for the write only; the old setting returns on success and on failure alike.
  field->SetReadOnly(false);
  try {
    const db::TFieldType type = field->DataType();
    const bool number = type == db::TFieldType::Smallint || type == db::TFieldType::Integer ||
                        type == db::TFieldType::Float;
    if (number && asEditText)
      field->SetText(text);
    else if (db::IsTextType(type) && field->Size() > 0 && type != db::TFieldType::WideString)
      field->SetAsString(text::CutToGbkBytes(text, static_cast<size_t>(field->Size())));
    else
      field->SetAsString(text);
  } catch (...) {
    field->SetReadOnly(readOnly);
    // The caller gets the error itself; false is returned only for a null field.
    throw;
  }
  field->SetReadOnly(readOnly);
  return true;
}
