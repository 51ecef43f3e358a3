/*
 * Keeps one chosen day, date_, in step with a date text, a month title and a grid of days. Keys,
 * clicks and typed dates all lead to MoveTo, which stores the day, refills the grid and places the
 * cursor, with updating_ set so that the change events it causes are ignored. RunDatePicker
 * creates the dialog, calls Start, shows it modally and then reads the answer.
 */
#include "services/workcenter/DatePicker.h"

#include "platform/core/Strings.h"
#include "platform/vcl/Design.h"

namespace workcenter {

using namespace vcl;

namespace {

constexpr const char* kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};

core::TDateTime AddDays(core::TDateTime date, int days) {
  return core::TDateTime(date.value + days);
}

}  // namespace

// Takes exactly eight characters after trimming: "20240229" splits into 2024, 2 and 29. The date
// is encoded last, so it stays untouched when a part is no number.
bool ParseDateText(const std::string& text, core::TDateTime& date) {
  std::string t = core::Trim(text);
  if (t.size() != 8) return false;
  int32_t y = 0, m = 0, d = 0;
  return core::TryStrToInt(t.substr(0, 4), y) && core::TryStrToInt(t.substr(4, 2), m) &&
         core::TryStrToInt(t.substr(6, 2), d) && core::TryEncodeDate(y, m, d, date);
}

TfrmInputDate::TfrmInputDate(TComponent* owner) : TServiceDialog(owner) {
  TDesigner d(this);
  d.Self()
      .Set("Name", "frmInputDate")
      .Set("Caption", "日期")
      .Set("ClientWidth", 260)
      .Set("ClientHeight", 250)
      .Set("BorderStyle", "bsDialog")
      .On("OnKeyDown", "FormKeyDown");
  d.Add(pnlTop, "pnlTop", this).Set("Align", "alTop").Set("Height", 36).Set("Caption", "");
  d.Add(edDate, "edDate", pnlTop)
      .Set("Left", 8)
      .Set("Top", 6)
      .Set("Width", 100)
      .Set("MaxLength", 8)
      .On("OnChange", "edDateChange");
  d.Add(lblMonth, "lblMonth", pnlTop).Set("Left", 120).Set("Top", 10).Set("Caption", "");
  // Seven rows are the weekday titles and six weeks. Five weeks would not do: a month of 31 days
  // that starts on a Saturday needs 6 + 31 = 37 cells.
  d.Add(gdDays, "gdDays", this)
      .Set("Align", "alClient")
      .Set("ColCount", 7)
      .Set("RowCount", 7)
      .Set("FixedCols", 0)
      .Set("FixedRows", 1)
      .Set("DefaultColWidth", 36)
      .Set("Options", "[goFixedVertLine,goFixedHorzLine,goVertLine,goHorzLine]")
      .On("OnSelectCell", "gdDaysSelectCell")
      .On("OnDblClick", "gdDaysDblClick");
  d.Self().Set("ActiveControl", "gdDays");
  // Ties the handler names used in the On calls above to methods, so the spellings must match.
  d.Handler("FormKeyDown", &TfrmInputDate::FormKeyDown);
  d.Handler("edDateChange", &TfrmInputDate::edDateChange);
  d.Handler("gdDaysSelectCell", &TfrmInputDate::gdDaysSelectCell);
  d.Handler("gdDaysDblClick", &TfrmInputDate::gdDaysDblClick);
  for (int c = 0; c < 7; ++c) gdDays->SetCells(c, 0, kWeekdays[c]);
  date_ = core::Date();
}

void TfrmInputDate::Start(const std::string& text, bool eraYears) {
  eraYears_ = eraYears;
  core::TDateTime date;
  MoveTo(ParseDateText(text, date) ? date : core::Date(), true);
}

std::string TfrmInputDate::ChosenDate() const {
  return ModalResult() == mrOk ? core::FormatDateTime("yyyymmdd", date_) : "";
}

core::TDateTime TfrmInputDate::FirstShown() const {
  core::DateParts parts = core::DecodeDate(date_);
  core::TDateTime first = core::EncodeDate(parts.year, parts.month, 1);
  // DayOfWeek counts Sunday as 1. 1 May 2024 is a Wednesday, 4, so the grid starts 1 - 4 = -3 days
  // from it, on Sunday 28 April.
  return AddDays(first, 1 - core::DayOfWeek(first));
}

void TfrmInputDate::MoveTo(core::TDateTime date, bool rewriteText) {
  // Drops any time of day, so that day differences are whole numbers.
  date_ = core::TDateTime(static_cast<double>(static_cast<int64_t>(date.value)));
  // Setting the text and the cursor below can raise edDateChange and gdDaysSelectCell, which would
  // call back into MoveTo.
  updating_ = true;
  // Left alone when the move comes from typing, so the text is not rewritten under the user's
  // caret.
  if (rewriteText) edDate->SetText(core::FormatDateTime("yyyymmdd", date_));
  FillMonth();
  // With 28 April first, 15 May has offset 17: column 17 % 7 = 3, row 1 + 17 / 7 = 3, below the
  // title row.
  int offset = static_cast<int>(date_.value - FirstShown().value);
  gdDays->SetCol(offset % 7);
  gdDays->SetRow(1 + offset / 7);
  updating_ = false;
}

void TfrmInputDate::MoveMonths(int months) {
  core::DateParts p = core::DecodeDate(date_);
  // Months as one running number carry over the year: January 2024 less one is 24287, which gives
  // year 2023 and month 12.
  int index = p.year * 12 + (p.month - 1) + months;
  int year = index / 12, month = index % 12 + 1;
  // The day is cut to the target month's length: 31 March 2024 back one month is 29 February.
  MoveTo(core::EncodeDate(year, month, std::min(p.day, core::DaysInMonth(year, month))), true);
}

void TfrmInputDate::FillMonth() {
  core::DateParts p = core::DecodeDate(date_);
  // Only the title uses the era year; the date text and the answer keep the calendar year.
  int year = eraYears_ ? p.year - 1911 : p.year;
  lblMonth->SetCaption((eraYears_ ? "民国" : "") + std::to_string(year) + "年" +
                       std::to_string(p.month) + "月");
  core::TDateTime first = FirstShown();
  for (int i = 0; i < 42; ++i) {
    core::DateParts day = core::DecodeDate(AddDays(first, i));
    // Days of the neighbouring months stay blank, and gdDaysSelectCell refuses blank cells.
    gdDays->SetCells(i % 7, 1 + i / 7, day.month == p.month ? std::to_string(day.day) : "");
  }
}

void TfrmInputDate::FormKeyDown(TObject*, uint16_t& key, TShiftState) {
  bool inDays = ActiveControl() == gdDays;
  switch (key) {
    case VK_LEFT:
      // In the date text these keys move the caret, so they are passed on unhandled.
      if (!inDays) return;
      MoveTo(AddDays(date_, -1), true);
      break;
    case VK_RIGHT:
      if (!inDays) return;
      MoveTo(AddDays(date_, 1), true);
      break;
    case VK_UP: MoveTo(AddDays(date_, -7), true); break;
    case VK_DOWN: MoveTo(AddDays(date_, 7), true); break;
    case VK_PRIOR: MoveMonths(-1); break;
    case VK_NEXT: MoveMonths(1); break;
    default: return;
  }
  // Marks the key as used, so the focused control does not act on it a second time.
  key = 0;
}

void TfrmInputDate::edDateChange(TObject*) {
  core::TDateTime date;
  // A half-typed date does not parse and leaves the chosen day as it was.
  if (!updating_ && ParseDateText(edDate->Text(), date)) MoveTo(date, false);
}

void TfrmInputDate::gdDaysSelectCell(TObject*, int col, int row, bool& canSelect) {
  // MoveTo's own cursor placement must pass without being refused.
  if (updating_) return;
  canSelect = false;  // MoveTo places the cursor itself, also across months
  if (gdDays->Cells(col, row).empty()) return;
  MoveTo(AddDays(FirstShown(), (row - 1) * 7 + col), true);
}

void TfrmInputDate::gdDaysDblClick(TObject*) { SetModalResult(mrOk); }

std::string RunDatePicker(const std::string& text, bool eraYears) {
  // The window is destroyed on return, so the answer is read from it before that.
  core::Owned<TfrmInputDate> window(Create<TfrmInputDate>(nullptr));
  window->Start(text, eraYears);
  window->ShowModal();
  return window->ChosenDate();
}

}  // namespace workcenter
