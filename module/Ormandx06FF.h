#pragma once
// The split window of the extended plan screen: the supplier splits of the current plan line
// in one grid, shown modally from the line grid's indicator button. A supplier appears once
// per line; supplier, warehouse and unit are required; F2 looks up the cell's code, the price
// history, the approved models or a common phrase, F3 on the price fills from the item's
// price list. Closing the window writes the split total into the line's purchase quantity.
//
// The owner is the plan window: its data module holds the splits (TdmOrmandx06), and it
// implements TSplitOwner so that the price-list fill can switch its supplier check off.
#include <cstdint>

#include "forms/KeltSimpleBodyCF.h"
#include "module/Ormandx06CD.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"

// What the split window asks of the plan window that owns it, beyond its form services
// (which answer whether the supplier check is on).
class TSplitOwner {
 public:
  virtual ~TSplitOwner() = default;
  // Switches the supplier and currency checks of lines and splits on or off.
  virtual void SetSupplierCheckOn(bool on) = 0;
};

class TfrmOrmandx06FF : public TfrmSimpleBody {
  ORM_CLASS_NO_PROPERTIES(TfrmOrmandx06FF, TfrmSimpleBody)
 public:
  explicit TfrmOrmandx06FF(core::TComponent* owner);

  vcl::TGridIndicatorButton* DBGridIButton = nullptr;
  vcl::TDBComboDlg* cboXC004G = nullptr;
  vcl::TDBComboDlg* cboXC013G = nullptr;
  vcl::TDBComboDlg* cboXC012G = nullptr;
  vcl::TDBComboDlg* cboXC007G = nullptr;
  vcl::TDBComboDlg* cboXC005G = nullptr;
  vcl::TDBComboDlg* cboXC016G = nullptr;
  vcl::TDBComboDlg* cboXC017G = nullptr;
  vcl::TDBComboDlg* cboXC014G = nullptr;
  vcl::TDBComboBox* cboXC008G = nullptr;

  // The plan data module of the owner (null without one).
  TdmOrmandx06* PlanModule() const;

  // Overrides.
  // F2 on a grid cell: the column's lookup (written back), the price history, or a phrase.
  void OpenF2Window(uint16_t& key, vcl::TControl* control) override;
  // F3 on the price: the item's price list fills manufacturer, currency, unit and price.
  void OpenF3Window(uint16_t& key, vcl::TControl* control) override;
  // Splits: a supplier once per line, then supplier, warehouse and unit required, then the
  // inherited row checks. Other datasets pass.
  bool CheckRequired(db::TDataSet* dataSet) override;
  // Then the company's default currency and release code "N".
  void InitNewRow() override;
  // Then the date edit mask on the purchase and delivery dates.
  void PrepareForm() override;

  // Published handlers.
  // Binds the grid to the plan data module's splits, then the inherited creation.
  void FormCreate(core::TObject* sender) override;
  // Then the split total into the line's purchase quantity while the line is edited.
  void FormCloseQuery(core::TObject* sender, bool& canClose) override;
  // Enter on a browsing row while maintenance is on starts editing it.
  void DBGridKeyDown(core::TObject* sender, uint16_t& key, vcl::TShiftState shift);

 private:
  bool IsGridControl(const vcl::TControl* control) const;
  // Puts the current split into edit unless it is edited already.
  void EditCurrentSplit();
  // The chosen row's column 4 of the item's purchase history into the price.
  void PickHistoryPrice();
  void FillFromPriceList(db::TField* price);
  // The sum of XC006 over the splits of the current line.
  double SplitTotal();
};
