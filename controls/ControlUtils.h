#pragma once
// Component helpers the framework and the module use everywhere: published properties by
// name, finding data controls by field name, the last controls of head pages, list-box
// copies, and writing a field past its read-only flag. None keeps state.
//
// The property helpers are the component model's own (core::GetStringProp ...): missing
// objects and properties read as empty and are not written. Switching a data source's
// events off around bulk work is SuspendDataEvents / RestoreDataEvents of the dataset
// routines (data/DataSetUtils.h).
#include <string>
#include <string_view>

#include "platform/core/Component.h"
#include "platform/db/DataSet.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"

namespace vcl {
class TwwDBGrid;
}

using core::GetEventProp;
using core::GetObjectProp;
using core::GetStringProp;
using core::SetEventProp;
using core::SetOrdinalProp;
using core::SetStringProp;

// The colour the forms paint key fields in; only this colour reaches combo boxes, radio
// groups and data check boxes.
constexpr vcl::TColor kKeyFieldColor = vcl::RGB(0, 200, 200);

// Widens the data columns of a grid showing an open dataset so that they fill its client
// width; when they are wider than that, the grid's parent is widened to show them all.
void FitGridColumns(vcl::TwwDBGrid* grid);
// Adds every selected item of `source` that `target` does not hold (without regard to case).
void CopySelectedItems(vcl::TCustomListBox* source, vcl::TCustomListBox* target);
// The dataset exists, is open, browses and has a record.
bool IsBrowsingNonEmpty(db::TDataSet* dataSet);
std::string GetComponentName(core::TComponent* component);

// For the first 16 pages of the page control (without a last page named "TbsBrowse"): the
// visible, enabled windowed control placed directly on the page that is last in tab order.
// Each one's name is added to `list`, and `last` ends as the one of the last such page.
void CollectPageEndControls(vcl::TPageControl* pages, vcl::TStrings& list, vcl::TWinControl*& last);

// Every component of `form` whose DataField is one of the names in `fields` (separated by
// `separator`, trimmed; an empty name ends the list) gets the colour. Combo boxes, radio
// groups and data check boxes take only the key-field colour.
void ColorControlsByField(core::TComponent* form, const std::string& fields, char separator,
                          vcl::TColor color);
// Every component of `form` whose DataField is one of the names in `fields` (separated by
// `separator`, trimmed, each cut at its first blank) gets Enabled := enable.
void EnableControlsByField(core::TComponent* form, const std::string& fields, char separator,
                           bool enable);

// Writes the text into the field although it may be read-only; its read-only flag is back
// afterwards, also on error. Number fields take it through their edit-text conversion when
// `asEditText` is set; text fields keep at most their size in CP936 bytes, never splitting
// a character. False when there is no field.
bool SetFieldValue(db::TField* field, const std::string& text, bool asEditText);
