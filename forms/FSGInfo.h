#pragma once
// The sign-off history of a document in a grid window, as the workflow server answers it
// (an XML text), and the reading of that answer.
#include <array>
#include <string>
#include <vector>

#include "forms/KeltForm.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace sginfo {

// [PassNo, BranchNo, FlowRole, RecTime, ApproveTime, ApproveRet, RecPersonId, RecPersonName,
// ApprovePersonId, ApprovePersonName]
using THistoryRow = std::array<std::string, 10>;

// The characters between the first "<name>" and the first "</name>" after it; that complete
// element is removed from the text. Empty (and the text unchanged) without both tags.
std::string TakeElement(std::string& text, const std::string& name);

struct TSignOffAnswer {
  std::string errNum, errDis;
  std::vector<THistoryRow> rows;
};
// Reads the answer by plain text search: RetVal, in it ApproveInfo and RetInfo (ErrNum,
// ErrDis); the rows of the first BranchInfo of every PassNoInfo. Elements that are cut off or
// missing end the reading of their part; no text makes it loop or fail.
TSignOffAnswer ParseSignOffAnswer(const std::string& answer);

}  // namespace sginfo

class TfrmSGInfo : public TKeltForm {
  ORM_CLASS_NO_PROPERTIES(TfrmSGInfo, TKeltForm)
 public:
  explicit TfrmSGInfo(core::TComponent* owner);

  vcl::TStringGrid* StringGrid1 = nullptr;
  vcl::TPanel* Panel1 = nullptr;
  vcl::TButton* btnOK = nullptr;
  vcl::TPopupMenu* PopupMenu1 = nullptr;
  vcl::TMenuItem* N1 = nullptr;
  vcl::TSaveDialog* SaveDialog1 = nullptr;

  // Fills the grid with the rows (one numbered row each, at least one data row) and sizes
  // grid and window to them.
  void ShowRows(const std::vector<sginfo::THistoryRow>& rows);
  // Creates the window owned by `owner`, shows the rows modally and frees it.
  static void ShowHistory(TKeltForm* owner, const std::vector<sginfo::THistoryRow>& rows);

  // Published handlers.
  void FormCreate(core::TObject* sender) override;
  // "存成文字档": every grid row as one line of left-aligned cells into a new file, which is
  // then opened.
  void N1Click(core::TObject* sender);

 private:
  void FitColumn(int col, const std::string& text);
  void SaveGridText(const std::string& fileName);
};
