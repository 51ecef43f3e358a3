// Designs: components with names, parents and settings, the inherited design first,
// bindings resolved after construction, mistakes reported.
#include <gtest/gtest.h>

#include "SampleForm.h"
#include "VclFixture.h"

using namespace vcl;
using sample::TSampleForm;

namespace {

using DesignTest = VclTest;

TEST_F(DesignTest, CreatesTheComponentsOfBothDesignsWithTheirSettings) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  EXPECT_EQ(form->Name(), "frmSample");
  EXPECT_EQ(form->Caption(), "Sample");
  EXPECT_EQ(form->ClientWidth(), 400);
  EXPECT_TRUE(form->KeyPreview());
  EXPECT_EQ(form->Font().Name(), "宋体");
  EXPECT_EQ(form->Font().Height(), -13);
  // Controls take the window's font; the inherited panel is laid out at the top.
  EXPECT_EQ(form->edFirst->Font().Name(), "宋体");
  EXPECT_EQ(form->pnlTop->Align(), TAlign::alTop);
  EXPECT_EQ(form->pnlTop->Width(), 400);
  EXPECT_EQ(form->pnlButtons->Top(), 300 - 41 - form->Status->Height());
  EXPECT_EQ(form->pgMain->Top(), 60);
  // Components are owned by the window whatever their parent is.
  EXPECT_EQ(form->FindComponent("EDTHIRD"), form->edThird);
  EXPECT_EQ(form->edThird->Parent(), form->tbsOne);
  EXPECT_EQ(form->miSave->Parent(), form->MenuFile);
  EXPECT_EQ(form->Menu(), form->MainMenu);
  EXPECT_EQ(form->pgMain->ActivePage(), form->tbsOne);
  EXPECT_EQ(form->Status->Panels().Items(0)->Text(), "Browse");
  EXPECT_EQ(form->createCount, 1);
}

TEST_F(DesignTest, DerivedDesignChangesAnInheritedComponent) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  EXPECT_EQ(form->edSecond->TabOrder(), 0);
  EXPECT_EQ(form->edFirst->TabOrder(), 1);
}

TEST_F(DesignTest, ShortPartOfAHintIsTheTextBeforeTheBar) {
  auto form = CreateOwned<TSampleForm>(nullptr);
  EXPECT_EQ(GetShortHint(form->edFirst->Hint()), "[F2]First");
  EXPECT_EQ(GetLongHint(form->edFirst->Hint()), "first");
  EXPECT_EQ(GetShortHint("plain"), "plain");
}

class TBadPropertyForm : public TForm {
 public:
  explicit TBadPropertyForm(TComponent* owner) : TForm(owner) {
    TDesigner d(this);
    TPanel* panel = nullptr;
    d.Add(panel, "pnlHead", this).Set("Heigth", 23);
  }
};

class TBadValueForm : public TForm {
 public:
  explicit TBadValueForm(TComponent* owner) : TForm(owner) {
    TDesigner d(this);
    TPanel* panel = nullptr;
    d.Add(panel, "pnlHead", this).Set("Align", "alMiddle");
  }
};

class TMissingHandlerForm : public TForm {
 public:
  explicit TMissingHandlerForm(TComponent* owner) : TForm(owner) {
    TDesigner d(this);
    d.Self().On("OnShow", "FormShow");
  }
};

TEST_F(DesignTest, MistakesInADesignRaiseWithWhatIsWrong) {
  try {
    Create<TBadPropertyForm>(nullptr);
    FAIL() << "a misspelt property must raise";
  } catch (const EDesignError& e) {
    EXPECT_NE(std::string(e.what()).find("pnlHead has no property Heigth"), std::string::npos);
  }
  EXPECT_THROW(Create<TBadValueForm>(nullptr), EDesignError);
  EXPECT_THROW(Create<TMissingHandlerForm>(nullptr), EDesignError);
  EXPECT_EQ(app.Screen().FormCount(), 0);  // nothing is left behind
}

// A derived window publishes a handler under the inherited name: the inherited binding
// reaches the derived handler.
class TDerivedHandlerForm : public TSampleForm {
 public:
  explicit TDerivedHandlerForm(TComponent* owner) : TSampleForm(owner) {
    TDesigner d(this);
    d.Handler("miSaveClick", &TDerivedHandlerForm::SaveTwice);
  }
  void SaveTwice(TObject*) { saveCount += 2; }
};

TEST_F(DesignTest, BindingsAreResolvedAfterTheMostDerivedDesign) {
  auto form = CreateOwned<TDerivedHandlerForm>(nullptr);
  form->miSave->Click();
  EXPECT_EQ(form->saveCount, 2);
}

TEST_F(DesignTest, WindowMadeWithoutCreateCannotBeShown) {
  core::Owned<TForm> form(new TForm(nullptr));
  EXPECT_THROW(form->Show(), EInvalidOperation);
  EXPECT_FALSE(form->Visible());
}

TEST_F(DesignTest, ClassReferenceCreatesTheChosenClass) {
  TFormClass ref = TFormClass::Of<TSampleForm>();
  EXPECT_EQ(ref.ClassName(), "TSampleForm");
  core::Owned<TCustomForm> form(ref.Create(nullptr));
  EXPECT_NE(dynamic_cast<TSampleForm*>(form.get()), nullptr);
  EXPECT_EQ(static_cast<TSampleForm*>(form.get())->createCount, 1);
}

class TSampleData : public TDataModule {
  ORM_CLASS_NO_PROPERTIES(TSampleData, TDataModule)
 public:
  explicit TSampleData(TComponent* owner) : TDataModule(owner) {
    TDesigner d(this);
    d.Self()
        .Set("Name", "dmSample")
        .On("OnCreate", "DataModuleCreate")
        .On("OnDestroy", "DataModuleDestroy");
    d.Add(timerLike, "ImageList1").Set("Width", 18).Set("Height", 18);
    d.Handler("DataModuleCreate", &TSampleData::DataModuleCreate);
    d.Handler("DataModuleDestroy", &TSampleData::DataModuleDestroy);
  }
  TImageList* timerLike = nullptr;
  std::vector<std::string>* log = nullptr;
  int created = 0;
  void DataModuleCreate(TObject*) { ++created; }
  void DataModuleDestroy(TObject*) {
    if (log) log->push_back("destroy " + std::to_string(ComponentCount()));
  }
};

TEST_F(DesignTest, DataModuleRunsItsDesignAndItsEventsWithTheWindowAsOwner) {
  std::vector<std::string> log;
  auto form = CreateOwned<TSampleForm>(nullptr);
  auto* data = Create<TSampleData>(form.get());
  data->log = &log;
  EXPECT_EQ(data->created, 1);
  EXPECT_EQ(data->timerLike->Width(), 18);
  EXPECT_EQ(app.Screen().DataModuleCount(), 1);
  form.reset();
  // The destroy event still sees the components, then the window's free took it away.
  EXPECT_EQ(log, std::vector<std::string>{"destroy 1"});
  EXPECT_EQ(app.Screen().DataModuleCount(), 0);
}

}  // namespace
