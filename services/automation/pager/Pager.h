#pragma once
// "KeltPagerC.Class1": a small window that sends a note about a document to another user of
// the suite. ShowSendPallas (var UserID, [CompanyID, ProgramID], key condition, unused) opens
// it with the document named in the text; Send stores the note for the recipient on the
// application server (a recipient who is not a user of the suite is refused and the window
// stays open); the answer is 0 when a note was sent, -1 when the user cancelled.
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/vcl/StdCtrls.h"
#include "services/workcenter/ServiceDialog.h"

namespace automation {

inline constexpr const char* kPagerClass = "KeltPagerC.Class1";

struct PagerNote {
  std::string from, company, program, keys;
};

class TfrmPager : public workcenter::TServiceDialog {
  ORM_CLASS_NO_PROPERTIES(TfrmPager, workcenter::TServiceDialog)
 public:
  explicit TfrmPager(vcl::TComponent* owner);
  void Start(PagerNote note);

  vcl::TLabel* lblTo = nullptr;
  vcl::TEdit* edTo = nullptr;
  vcl::TMemo* memText = nullptr;

  void btnSendClick(vcl::TObject* sender);

 private:
  PagerNote note_;
};

class Pager : public core::DispatchObject {
 public:
  Pager();
};

void RegisterPagerClass();

}  // namespace automation
