#pragma once
// The copy dialog: the user names an existing document by its head keys on the source page,
// the owning window reads that document's head and lines (and starts a new document), and
// the user types the new keys on the destination page, straight into the new head record.
// The dialog closes with OK only when every key row has a source and a destination text
// (unless blank keys are allowed).
//
// Rows 1 to 8 stand for the head keys in order; only the rows of existing keys are shown.
#include <functional>
#include <string>

#include "controls/F2Button.h"
#include "forms/KeltForm.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

// The number of key rows of each page.
inline constexpr int kCopyKeyRows = 8;

class TfrmCopy : public TKeltForm {
  ORM_CLASS_NO_PROPERTIES(TfrmCopy, TKeltForm)
 public:
  explicit TfrmCopy(core::TComponent* owner);

  // Design.
  vcl::TPageControl* PageControl1 = nullptr;
  vcl::TTabSheet* tbsSource = nullptr;
  vcl::TTabSheet* tbsDest = nullptr;
  vcl::TGroupBox* GroupBox1 = nullptr;
  vcl::TGroupBox* GroupBox2 = nullptr;
  // Key rows 1..8 (index 0..7).
  vcl::TLabel* lblSource[kCopyKeyRows] = {};
  vcl::TEdit* edSource[kCopyKeyRows] = {};
  vcl::TLabel* lblDest[kCopyKeyRows] = {};
  vcl::TDBEdit* edDest[kCopyKeyRows] = {};
  TF2Button* btnDest[kCopyKeyRows] = {};
  vcl::TPanel* Panel1 = nullptr;
  vcl::TBitBtn* BBOK = nullptr;
  vcl::TBitBtn* BBCancel = nullptr;
  vcl::TBitBtn* BBPrior = nullptr;

  // State.
  // Empty source and destination keys are accepted on closing.
  bool AllowBlankKeys = false;
  // What the source document gave: one value per head field, one array per line, one extra
  // per line.
  core::Variant HeadValues;
  core::Variant LineValues;
  core::Variant LineExtras;
  // Reads the document the key texts name into head values, line extras and line values and
  // starts the new document; false when there is nothing to copy from.
  using TReadSource = std::function<bool(const core::Variant& keys, core::Variant& head,
                                         core::Variant& extras, core::Variant& lines)>;
  TReadSource ReadSource;

  // Prepares the rows for the comma list of head keys (at most 8): labels, the current
  // document's values, destination edits bound to the new head. A key the head dataset does
  // not know shows "Error happend in KeltCopy" and ends the set-up.
  void SetUpKeys(const std::string& keyFields, db::TDataSet* headDataSet,
                 db::TDataSource* headDataSource);

  // Published handlers.
  void FormKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void FormKeyPress(core::TObject* sender, vcl::TKeyChar& key);
  void FormCloseQuery(core::TObject* sender, bool& canClose);
  void BBOKClick(core::TObject* sender);

  // The lookup request of a lookup button (WM_USER + 10) goes to the owning window.
  void WndProc(vcl::TMessage& message) override;

 private:
  // The row's label followed by " 不可空白 !", in an error dialog; the edit gets the focus.
  void RefuseBlank(int row, vcl::TWinControl* edit);
  // The owning window's F2 lookup for the control.
  void OpenLookup(vcl::TControl* control);
};
