#pragma once
// The spreadsheet component TOLEExcel: it drives the spreadsheet program's automation object
// "Excel.Application" in late binding (connect, new or opened workbook, cells with their
// number formats, save, show, quit), and the two exports of a query result built on it: a
// workbook filled cell by cell, and a tab-separated text file the spreadsheet program opens.
//
// Both exports write to the profile folder + "c_data\" + user + "\" under the name
// program + "_" + yyyymmddhhnnss + ".xls", show the progress window while they run, and report
// every failure as a warning of the owning window; none raises to the caller.
#include <cstdint>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Variant.h"
#include "platform/db/DataSet.h"

class TdmRadical;
class TdmSingle;

enum class TNumberType { tp_Number1, tp_Number2, tp_Number3, tp_Number4, tp_Number5 };
enum class TDateType {
  tpDate_1,
  tpDate_2,
  tpDate_3,
  tpDate_4,
  tpDate_5,
  tpDate_6,
  tpDate_7,
  tpDate_8,
  tpDate_9,
  tpDate_10,
  tpDate_11
};
enum class TTimeType {
  tp_Time1,
  tp_Time2,
  tp_Time3,
  tp_Time4,
  tp_Time5,
  tp_Time6,
  tp_Time7,
  tp_Time8
};
enum class TDateTimeType { tp_DateTime1, tp_DateTime2 };

// The local number format of float cells: the decimals part is "0" or "0." and `decimals`
// zeros; the grouping part "#" + thousandSign + "##" (none for an empty sign). With the
// defaults and two decimals: "#,##0.00_ ".
std::string ExcelNumberFormat(TNumberType type, int decimals, const std::string& thousandSign);

class TOLEExcel : public core::TComponent {
  ORM_CLASS(TOLEExcel)
 public:
  explicit TOLEExcel(core::TComponent* owner);
  // Disconnects; with AutoCloseExcel the spreadsheet program quits.
  ~TOLEExcel() override;

  // Published settings. Only AutoCloseExcel, Visible, Decimals, ThousandSign and NumberType
  // change what the component does; the others are kept for the designs that set them.
  bool AutoCloseExcel = true;
  bool ExceptRaise = true;
  uint16_t Decimals = 0;
  char DecimalSeparator = '.';
  std::string ThousandSign = ",";
  TNumberType NumberType = TNumberType::tp_Number4;
  TDateType DateType = TDateType::tpDate_8;
  TTimeType TimeType = TTimeType::tp_Time1;
  TDateTimeType DateTimeType = TDateTimeType::tp_DateTime1;
  core::TNotifyEvent BeforeConnect, AfterConnect, OnOpenBook, OnCloseBook;  // never fired

  bool Visible() const { return visible_; }
  // Also the connected program's Visible := value.
  void SetVisible(bool value);
  // Whether an application object exists.
  bool Connected() const { return connected_; }

  // True creates "Excel.Application" (errors reach the caller); false quits it (with
  // AutoCloseExcel) and releases application, workbook and sheet.
  void ConnectExcel(bool active);
  // A new workbook of one sheet, which becomes the current sheet (when connected).
  void NewBook();
  // The workbook of a file and its active sheet.
  void OpenBook(const std::string& fileName);
  // The current workbook saved under the name (when there is one).
  void SaveBook(const std::string& fileName);
  void SetSheetName(const std::string& name);
  void SelectCell(int row, int col);
  // With `format` the cell first gets its number format (text "@", integers "0_ ", floats the
  // format of NumberType, Decimals and ThousandSign); then its value.
  void SetCellText(int row, int col, bool format, const std::string& text);
  void SetCellInteger(int row, int col, bool format, int32_t value);
  void SetCellFloat(int row, int col, bool format, double value);
  // The float format as the settings give it now.
  std::string FloatFormat() const;

 private:
  void SetCellFormatted(int row, int col, bool format, const std::string& numberFormat,
                        core::Variant value);
  core::Variant application_, workbook_, sheet_;
  bool connected_ = false;
  bool visible_ = false;
};

// The folder and full file name an export of the data module writes now.
std::string ExportFolder(const TdmRadical& dm);
std::string ExportFileName(const TdmRadical& dm);

// The rows of the dataset into a new workbook of `excel` (labels in row 1, one sheet row per
// record, visible fields only), saved under the export name with the data module's OLEExcel1; then
// asks whether to show it. True also when the spreadsheet program could not be started; false when
// the rows could not all be written (the workbook is saved all the same).
bool ExportDataSetToExcel(TdmSingle& dm, db::TDataSet* dataSet, core::TComponent* owner,
                          bool useDecimals);
// The rows of the dataset as tab-separated lines saved under the export name; then asks
// whether to open it in the spreadsheet program through `excel`. False when a row failed
// (the file is written all the same), the folder cannot be made or the file not saved.
bool ExportDataSetToText(TdmSingle& dm, db::TDataSet* dataSet, core::TComponent* owner, bool flag);
