#pragma once
// What a data module may ask of the window that owns it: the required-field check and the
// record rights, the edit mode, the client language, the number the server assigned, the
// sorting switches, the status-bar key, the line grid, the supplier-check switch, the
// profile folder, and the window's converter towards the display and back.
//
// The windows implement it; a data module without a window (tests, tools) gets the
// defaults below: every check passes, nothing is shown, texts pass unconverted.
#include <cstdint>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Variant.h"
#include "platform/db/DataSet.h"

namespace vcl {
class TwwDBGrid;
}

class TFormServices {
 public:
  virtual ~TFormServices() = default;

  // The window's required-field check before a post; false abandons the post.
  virtual bool CheckRequired(db::TDataSet*) { return true; }
  // The commands the current record allows.
  virtual void ApplyRecordRights(db::TDataSet*) {}
  // 0 browse, 1 edit, 2 add.
  virtual uint8_t FormEditMode() const { return 0; }
  // The client language code ("CHT", "CHS", "ENG" ...).
  virtual std::string FormLanguage() const { return "ENG"; }
  // The document number the server assigned at the last save.
  virtual std::string FormAssignedNumber() const { return ""; }
  // Whether a click on a column title sorts the head rows, and the line rows.
  virtual bool FormTitleSortEnabled() const { return false; }
  virtual bool FormLineSortEnabled() const { return false; }
  // Shows the current line's key in the status bar.
  virtual void ShowKeyInStatus() {}
  virtual vcl::TwwDBGrid* FormLineGrid() const { return nullptr; }
  // Comma list of the line fields a new line takes from the last line when it has no value.
  virtual std::string FormCarriedLineFields() const { return ""; }
  virtual bool FormSupplierCheckOn() const { return false; }
  virtual std::string FormProfilePath() const { return ""; }
  // A value through the window's converter towards the display, and back for storing.
  virtual core::Variant TextToDisplay(const core::Variant& value) const { return value; }
  virtual core::Variant TextFromDisplay(const core::Variant& value) const { return value; }
  // The window's handle, for the service windows it owns (0 without a window).
  virtual int64_t FormWindowHandle() const { return 0; }
};

// The services of the window that owns `component`; the defaults when no window owns it.
TFormServices& FormServicesOf(const core::TComponent* component);
