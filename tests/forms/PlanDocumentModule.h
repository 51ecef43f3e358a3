#pragma once
// The plan data module as far as the master-detail window needs it: the plan provider of the
// server in this process ("127.0.0.1"), whose lines come nested in each item through its
// field qryBody.
#include "data/DoubleCD.h"
#include "platform/midas/SocketConnection.h"

namespace formtest {

class TdmPlanDocument : public TdmDouble {
  ORM_CLASS_NO_PROPERTIES(TdmPlanDocument, TdmDouble)
 public:
  explicit TdmPlanDocument(core::TComponent* owner) : TdmDouble(owner) {
    vcl::TDesigner d(this);
    d.Change(cdsMain).Set("ProviderName", "pvdMain").On("AfterOpen", "cdsMainAfterOpen");
    d.Change(MIDAS).With([](midas::TSocketConnection& c) {
      c.SetServerName(kAppServerClassName);
      c.SetAddress("127.0.0.1");
    });
    d.Handler("cdsMainAfterOpen", &TdmPlanDocument::cdsMainAfterOpen);
  }
  void cdsMainAfterOpen(db::TDataSet*) {
    cdsBody1->SetDataSetField(dynamic_cast<db::TDataSetField*>(cdsMain->FindField("qryBody")));
  }
};

}  // namespace formtest
