#pragma once
// A fresh application on the null widget set with scripted dialogs and a user driver, and a
// small head window built with a design as the module's windows are: edits with their data
// labels and lookup buttons on a panel, a data check box, and a dataset of plan items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "controls/FDbChkBox.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSource.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/NullWidgetSet.h"
#include "platform/vcl/testing/EventTrace.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"

namespace controls_test {

// Plan items: a code, a yes/no text and a Boolean.
inline db::TClientDataSet* CreateItems(core::TComponent* owner, const std::string& name) {
  auto* items = new db::TClientDataSet(owner);
  items->SetName(name);
  items->FieldDefs().Add("TA001", db::TFieldType::String, 10);
  items->FieldDefs().Add("TA029", db::TFieldType::String, 4);
  items->FieldDefs().Add("TA030", db::TFieldType::Boolean);
  items->FieldDefs().Add("TA031", db::TFieldType::Integer);
  items->CreateDataSet();
  items->FieldByName("TA001")->SetDisplayLabel("计划批号");
  items->FieldByName("TA029")->SetDisplayLabel("结案码");
  return items;
}

class THeadForm : public vcl::TForm {
  ORM_CLASS_NO_PROPERTIES(THeadForm, vcl::TForm)
 public:
  explicit THeadForm(core::TComponent* owner) : vcl::TForm(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Name", "frmHead").Set("ClientWidth", 600).Set("ClientHeight", 400);
    cdsMain = CreateItems(this, "cdsMain");
    d.Add(dsMain, "dsMain").With([this](db::TDataSource& s) { s.SetDataSet(cdsMain); });
    d.Add(pnlHead, "pnlHead", this).Set("Align", "alTop").Set("Height", 200);
    d.Add(edTA001, "edTA001", pnlHead)
        .Set("Left", 100)
        .Set("Top", 20)
        .Set("Width", 120)
        .Set("Height", 21);
    d.Add(edTA002, "edTA002", pnlHead)
        .Set("Left", 100)
        .Set("Top", 60)
        .Set("Width", 120)
        .Set("Height", 21);
    d.Add(btnTA001, "btnTA001", pnlHead).Set("Hint", "批号查询").With([this](TF2Button& b) {
      b.SetF2Control(edTA001);
    });
    d.Add(chkTA029, "chkTA029", pnlHead)
        .Set("Left", 100)
        .Set("Top", 100)
        .Set("DataField", "TA029")
        .With([this](TFDbCheckBox& c) { c.SetDataSource(dsMain); });
    d.Add(lblTA029, "lblTA029", pnlHead).Set("Gap", 4).With([this](TDBLabel& l) {
      l.SetFocusControl(chkTA029);
    });
  }

  db::TClientDataSet* cdsMain = nullptr;
  db::TDataSource* dsMain = nullptr;
  vcl::TPanel* pnlHead = nullptr;
  vcl::TEdit* edTA001 = nullptr;
  vcl::TEdit* edTA002 = nullptr;
  TF2Button* btnTA001 = nullptr;
  TFDbCheckBox* chkTA029 = nullptr;
  TDBLabel* lblTA029 = nullptr;

  // The controls the lookup requests (WM_USER + 10) named, in order.
  std::vector<std::string> lookups;

  void WndProc(vcl::TMessage& message) override {
    if (message.Msg == vcl::WM_USER + 10) {
      lookups.push_back(message.Object ? message.Object->Name() : std::string("?"));
      return;
    }
    vcl::TForm::WndProc(message);
  }
};

class ControlsTest : public ::testing::Test {
 protected:
  vcl::TApplication app;
  vcl::testing::TScriptedDialogs& dialogs = vcl::testing::TScriptedDialogs::Install(app);
  vcl::testing::TUserDriver driver{app};

  // The head window, shown.
  THeadForm& HeadForm() {
    if (!form_) {
      form_ = app.CreateForm<THeadForm>();
      form_->Show();
    }
    return *form_;
  }

 private:
  THeadForm* form_ = nullptr;
};

}  // namespace controls_test
