#pragma once
// The date picker: a month of days under the date text. Arrow keys in the days move a day
// or a week, Page Up and Page Down a month (from the date text as well); typing a date
// "YYYYMMDD" moves there; a click chooses a day; Enter or OK answers the date, Esc or Cancel
// nothing. With the era flag the month is titled by the era year (year - 1911).
#include <string>

#include "platform/core/DateTime.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "services/workcenter/ServiceDialog.h"

namespace workcenter {

class TfrmInputDate : public TServiceDialog {
  ORM_CLASS_NO_PROPERTIES(TfrmInputDate, TServiceDialog)
 public:
  explicit TfrmInputDate(vcl::TComponent* owner);

  // Starts at the date of a "YYYYMMDD" text, today when the text holds no date.
  void Start(const std::string& text, bool eraYears);
  core::TDateTime Date() const { return date_; }
  // "YYYYMMDD" after OK, empty otherwise.
  std::string ChosenDate() const;

  vcl::TPanel* pnlTop = nullptr;
  vcl::TEdit* edDate = nullptr;
  vcl::TLabel* lblMonth = nullptr;
  vcl::TStringGrid* gdDays = nullptr;

  void FormKeyDown(vcl::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void edDateChange(vcl::TObject* sender);
  void gdDaysSelectCell(vcl::TObject* sender, int col, int row, bool& canSelect);
  void gdDaysDblClick(vcl::TObject* sender);

 private:
  void MoveTo(core::TDateTime date, bool rewriteText);
  void MoveMonths(int months);
  void FillMonth();
  // The first day shown (the Sunday on or before the first of the month).
  core::TDateTime FirstShown() const;

  core::TDateTime date_;
  bool eraYears_ = false;
  bool updating_ = false;
};

// Runs the picker modally; the chosen date "YYYYMMDD" or '' when cancelled.
std::string RunDatePicker(const std::string& text, bool eraYears);

// The date of a "YYYYMMDD" text; false when it holds none.
bool ParseDateText(const std::string& text, core::TDateTime& date);

}  // namespace workcenter
