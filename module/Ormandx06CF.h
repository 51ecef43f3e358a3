#pragma once
// The plan window the library opens: the plan window with three changes. Each plan line's
// purchase is split over several suppliers in the split window, opened from the line grid's
// indicator button, whose total becomes the line's purchase quantity; the opening stock and
// the expected available quantity of the lines are worked out again down the time line, on
// the recalculation button and before every save; and the purchase-information mode is not
// offered.
#include "module/Ormand06CF.h"
#include "module/Ormandx06FF.h"

class TfrmOrmandx06 : public TfrmOrmand06, public TSplitOwner {
  ORM_CLASS_NO_PROPERTIES(TfrmOrmandx06, TfrmOrmand06)
 public:
  explicit TfrmOrmandx06(core::TComponent* owner);

  // Design: the recalculation button and the line grid's button that opens the split.
  vcl::TToolButton* btnCaculate = nullptr;
  vcl::TGridIndicatorButton* gdBody1IButton = nullptr;

  vcl::TDataModuleClass DataModuleClass() const override;
  void InitSettings() override;
  // Then the split window, once the host's values are in.
  bool Start(const core::Variant& params) override;
  // Then the date edit mask on the split's purchase and delivery dates and the percent
  // mask on its ratio.
  void PrepareForm() override;
  // The purchase-information mode is never offered here.
  void UpdateActions() override;
  // Then the split prices take the decimal places of the current split's currency.
  bool EditRecord() override;
  // The lines' opening stock and available quantity are worked out first; a line that
  // refuses them does not stop the save.
  bool SaveRecord() override;
  // The split window's price-list fill switches the supplier check off and on again.
  void SetSupplierCheckOn(bool on) override { SupplierCheckOn = on; }

  // Works the opening stock (TB006) and the expected available quantity (TB020) of every
  // line out again from the first line's, in the lines' order: each line opens with what
  // the line before had available plus what it buys, and has available its opening plus
  // its supply less its demand. The cursor ends on the last line; a line that refuses its
  // new values when it is posted ends the walk with that line's error.
  void RecalcStockAndAvailable();
  TdmOrmandx06* ExtendedModule() const;
  // The split window (null when it could not be made).
  TfrmOrmandx06FF* FootForm() const { return footForm_; }

  // Published handlers.
  // Recalculates while the plan is edited; nothing while it is browsed.
  void btnCaculateClick(core::TObject* sender);
  // Shows the split of the current line; while the plan is edited the line stays in edit
  // so that the split's total becomes its purchase quantity.
  void gdBody1IButtonClick(core::TObject* sender);

 private:
  void Design();
  // Makes the split window owned by this window; null when making it fails.
  void CreateFootForm();
  TfrmOrmandx06FF* footForm_ = nullptr;
};
