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
  // The long hint is the text after the bar. A hint with no bar, as in the next check, is its own
  // short hint.
  EXPECT_EQ(GetLongHint(form->edFirst->Hint()), "first");
  EXPECT_EQ(GetShortHint("plain"), "plain");
}

class TBadPropertyForm : public TForm {
 public:
  explicit TBadPropertyForm(TComponent* owner) : TForm(owner) {
    TDesigner d(this);
    TPanel* panel = nullptr;
    // The misspelling is the point of the test, and the expected message quotes it; correcting it
    // would make the test fail.
    d.Add(panel, "pnlHead", this).Set("Heigth", 23);
  }
};

// Here the property exists but the text is none of its values, a different failure from an unknown
// property.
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
    // The name is given but no handler is published under it, so the binding cannot be resolved.
    d.Self().On("OnShow", "FormShow");
  }
};

TEST_F(DesignTest, MistakesInADesignRaiseWithWhatIsWrong) {
  try {
    Create<TBadPropertyForm>(nullptr);
    FAIL() << "a misspelt property must raise";
  } catch (const EDesignError& e) {
    // Only this part of the message is fixed: it must name the component and the property as
    // written in the design.
    EXPECT_NE(std::string(e.what()).find("pnlHead has no property Heigth"), std::string::npos);
  }
  EXPECT_THROW(Create<TBadValueForm>(nullptr), EDesignError);
  EXPECT_THROW(Create<TMissingHandlerForm>(nullptr), EDesignError);
  // Three windows failed while being created, and none of them may stay registered with the
  // screen.
  EXPECT_EQ(app.Screen().FormCount(), 0);  // nothing is left behind
}

// A derived window publishes a handler under the inherited name: the inherited binding
// reaches the derived handler.
class TDerivedHandlerForm : public TSampleForm {
 public:
  // The inherited design has already run when this body starts, so the handler below replaces the
  // one published under the same name.
  explicit TDerivedHandlerForm(TComponent* owner) : TSampleForm(owner) {
    TDesigner d(this);
    d.Handler("miSaveClick", &TDerivedHandlerForm::SaveTwice);
  }
  void SaveTwice(TObject*) { saveCount += 2; }
};

TEST_F(DesignTest, BindingsAreResolvedAfterTheMostDerivedDesign) {
  auto form = CreateOwned<TDerivedHandlerForm>(nullptr);
  form->miSave->Click();
  // The 2 comes from one call of SaveTwice: the click reached the derived handler and the
  // inherited one added nothing.
  EXPECT_EQ(form->saveCount, 2);
}

// A window built with plain new has not gone through Create. Show must refuse it and leave it
// invisible.
TEST_F(DesignTest, WindowMadeWithoutCreateCannotBeShown) {
  core::Owned<TForm> form(new TForm(nullptr));
  EXPECT_THROW(form->Show(), EInvalidOperation);
  EXPECT_FALSE(form->Visible());
}

// The class is chosen at run time and Create returns the common base type, so the cast is what
// proves which class was made.
TEST_F(DesignTest, ClassReferenceCreatesTheChosenClass) {
  TFormClass ref = TFormClass::Of<TSampleForm>();
  EXPECT_EQ(ref.ClassName(), "TSampleForm");
  core::Owned<TCustomForm> form(ref.Create(nullptr));
  EXPECT_NE(dynamic_cast<TSampleForm*>(form.get()), nullptr);
  EXPECT_EQ(static_cast<TSampleForm*>(form.get())->createCount, 1);
}

// References by name: the label's focus control and the edit's menu are declared after
// them; the image list is handed over as a component.
class TReferenceForm : public TForm {
 public:
  explicit TReferenceForm(TComponent* owner) : TForm(owner) {
    TDesigner d(this);
    // "edName" is still only text here, as the edit is added on the next line. The name is kept
    // and looked up once the design is complete.
    d.Add(lblName, "lblName", this).Set("Caption", "&Name").Set("FocusControl", "edName");
    d.Add(edName, "edName", this).Set("PopupMenu", "pmEdit");
    d.Add(imgMenu, "imgMenu");
    // Passes the pointer itself, not a name, so imgMenu must have been added before this line;
    // until then it is null.
    d.Add(pmEdit, "pmEdit").Set("Images", imgMenu);
  }
  // These initialisers run before the constructor body, so they do not wipe out the pointers that
  // the designer stores.
  TLabel* lblName = nullptr;
  TEdit* edName = nullptr;
  TImageList* imgMenu = nullptr;
  TPopupMenu* pmEdit = nullptr;
};

TEST_F(DesignTest, ReferencePropertiesTakeComponentsAndNamesResolvedAfterTheDesign) {
  auto form = CreateOwned<TReferenceForm>(nullptr);
  EXPECT_EQ(form->lblName->FocusControl(), form->edName);
  EXPECT_EQ(form->edName->PopupMenu(), form->pmEdit);
  EXPECT_EQ(form->pmEdit->Images(), form->imgMenu);
  EXPECT_EQ(core::GetObjectProp(form->lblName, "FocusControl"), form->edName);
  // The type name is the class the property is declared with, not that of the edit it refers to at
  // the moment.
  EXPECT_EQ(core::FindProperty(form->lblName, "FocusControl")->typeName, "TWinControl");
}

// One mistake per window: the name given, the property and the component it belongs to.
template <int Mistake>
class TBadReferenceForm : public TForm {
 public:
  // The template argument picks one bad setting at compile time, so each window raises for a
  // single reason.
  explicit TBadReferenceForm(TComponent* owner) : TForm(owner) {
    TDesigner d(this);
    TLabel* label = nullptr;
    TPopupMenu* menu = nullptr;
    // Added for each variant: mistake 1 needs a component of that name which is no control, and
    // mistake 4 needs the pointer itself.
    d.Add(menu, "pmMain");
    auto item = d.Add(label, "lblName", this);
    if constexpr (Mistake == 0) item.Set("FocusControl", "edMissing");
    if constexpr (Mistake == 1) item.Set("FocusControl", "pmMain");  // not a control
    if constexpr (Mistake == 2) item.Set("Font", "Arial");           // owned, takes no text
    if constexpr (Mistake == 3) item.Set("FocusControl", 7);
    if constexpr (Mistake == 4) item.Set("Caption", menu);  // not a reference
  }
};

// Creates the window and returns the error text. If nothing is raised, the fixed text below
// matches none of the expected messages, so the check fails and prints it.
template <int Mistake>
std::string DesignErrorOf() {
  try {
    Create<TBadReferenceForm<Mistake>>(nullptr);
  } catch (const EDesignError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(DesignTest, ReferenceMistakesNameTheComponentAndTheProperty) {
  EXPECT_NE(DesignErrorOf<0>().find("TLabel lblName.FocusControl names no component edMissing"),
            std::string::npos)
      << DesignErrorOf<0>();
  EXPECT_NE(
      DesignErrorOf<1>().find("TLabel lblName.FocusControl cannot refer to TPopupMenu pmMain"),
      std::string::npos)
      << DesignErrorOf<1>();
  EXPECT_NE(DesignErrorOf<2>().find("TLabel lblName.Font cannot take the value \"Arial\""),
            std::string::npos)
      << DesignErrorOf<2>();
  EXPECT_NE(DesignErrorOf<3>().find("TLabel lblName.FocusControl cannot take the number 7"),
            std::string::npos)
      << DesignErrorOf<3>();
  EXPECT_NE(DesignErrorOf<4>().find("TLabel lblName.Caption does not refer to a component"),
            std::string::npos)
      << DesignErrorOf<4>();
  EXPECT_EQ(app.Screen().FormCount(), 0);
}

TEST_F(DesignTest, ReferencePropertiesAreWrittenByNameAtRunTime) {
  auto form = CreateOwned<TReferenceForm>(nullptr);
  auto* other = new TPopupMenu(form.get());
  other->SetName("pmOther");
  // Takes effect at once, unlike a name in a design, and ignores the case of the property name.
  EXPECT_TRUE(core::SetObjectProp(form->edName, "popupmenu", other));
  EXPECT_EQ(form->edName->PopupMenu(), other);
  // Another class is refused and changes nothing; a missing or owned property is refused.
  EXPECT_FALSE(core::SetObjectProp(form->edName, "PopupMenu", form->imgMenu));
  EXPECT_EQ(form->edName->PopupMenu(), other);
  EXPECT_FALSE(core::SetObjectProp(form->edName, "DataSource", other));
  // Font is an object the edit owns, not a reference, so even null is refused.
  EXPECT_FALSE(core::SetObjectProp(form->edName, "Font", nullptr));
  // As text: a component of the same owner by name, or none.
  const core::PropertyInfo* popup = core::FindProperty(form->edName, "PopupMenu");
  EXPECT_TRUE(core::SetPropertyFromText(form->edName, *popup, "pmEdit"));
  EXPECT_EQ(form->edName->PopupMenu(), form->pmEdit);
  // An unknown name is refused and the menu set before stays; it does not clear the reference.
  EXPECT_FALSE(core::SetPropertyFromText(form->edName, *popup, "pmNowhere"));
  EXPECT_EQ(form->edName->PopupMenu(), form->pmEdit);
  // For a reference property null is a valid value and removes the menu.
  EXPECT_TRUE(core::SetObjectProp(form->edName, "PopupMenu", nullptr));
  EXPECT_EQ(form->edName->PopupMenu(), nullptr);
}

class TSampleData : public TDataModule {
  ORM_CLASS_NO_PROPERTIES(TSampleData, TDataModule)
 public:
  explicit TSampleData(TComponent* owner) : TDataModule(owner) {
    TDesigner d(this);
    // Both events name handlers that are published only further down. That works because bindings
    // are resolved after the design has run.
    d.Self()
        .Set("Name", "dmSample")
        .On("OnCreate", "DataModuleCreate")
        .On("OnDestroy", "DataModuleDestroy");
    d.Add(timerLike, "ImageList1").Set("Width", 18).Set("Height", 18);
    d.Handler("DataModuleCreate", &TSampleData::DataModuleCreate);
    d.Handler("DataModuleDestroy", &TSampleData::DataModuleDestroy);
  }
  TImageList* timerLike = nullptr;
  // Null until the test sets it, which is why the destroy handler checks it first.
  std::vector<std::string>* log = nullptr;
  int created = 0;
  void DataModuleCreate(TObject*) { ++created; }
  // Records how many components are left, to show that the event comes before they are freed.
  void DataModuleDestroy(TObject*) {
    if (log) log->push_back("destroy " + std::to_string(ComponentCount()));
  }
};

TEST_F(DesignTest, DataModuleRunsItsDesignAndItsEventsWithTheWindowAsOwner) {
  // Declared before the form, so it is still there when the data module writes to it on
  // destruction.
  std::vector<std::string> log;
  auto form = CreateOwned<TSampleForm>(nullptr);
  auto* data = Create<TSampleData>(form.get());
  data->log = &log;
  EXPECT_EQ(data->created, 1);
  EXPECT_EQ(data->timerLike->Width(), 18);
  EXPECT_EQ(app.Screen().DataModuleCount(), 1);
  // Frees the window and, with it, the data module it owns. "destroy 1" counts the one component
  // of the design, the image list.
  form.reset();
  // The destroy event still sees the components, then the window's free took it away.
  EXPECT_EQ(log, std::vector<std::string>{"destroy 1"});
  EXPECT_EQ(app.Screen().DataModuleCount(), 0);
}

}  // namespace
