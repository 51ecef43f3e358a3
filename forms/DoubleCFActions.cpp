// The copy command of the master-detail window and the values a copied document takes over
// from its source (the copy itself is in DoubleCFCopy.cpp).
#include "controls/ControlUtils.h"
#include "forms/DoubleCF.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"

using core::Variant;

namespace {

// A head or line value a copied document must not take over: keys and audit fields.
bool IsCopyExcluded(const db::TField* field, const std::string& keys) {
  return !field ||
         (core::UpperCase(keys) + ",").find(core::UpperCase(field->FieldName()) + ",") !=
             std::string::npos ||
         TdmRadical::IsAuditField(field->FieldName());
}

}  // namespace

// ---- Copying a document ----

void TfrmDouble::mnuCopyClick(core::TObject*) { CopyDocument(); }

void TfrmDouble::GetCopyHeadValue(db::TField* field, Variant& value) {
  TdmBase* dm = BaseModule();
  value = !dm || IsCopyExcluded(field, dm->MasterKeys) ? Variant() : field->Value();
}

void TfrmDouble::GetCopyLineValue(db::TField* field, Variant& value) {
  TdmDouble* dm = DoubleModule();
  value = !dm || IsCopyExcluded(field, dm->DetailKeys) ? Variant() : field->Value();
}
