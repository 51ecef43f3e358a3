// Persistent fields placed by a data module's design: their datasets, settings, references
// and handlers by name, and what opening the dataset then shows.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/Design.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/testing/ScriptedDialogs.h"

namespace {

using namespace vcl;

// Builds a data module in code and checks that fields placed by name work once the datasets are
// open. The constructor places datasets and fields through TDesigner, giving settings, references
// and event handlers as text. Open() then defines the stored fields and creates both datasets, the
// looked-up one first and already filled. From there the placed field objects serve as the
// dataset's own fields, so values set through the module's members run its handlers. A second
// module with a wrong dataset name shows how a design mistake is reported.
class TPlanData : public TDataModule {
  ORM_CLASS_NO_PROPERTIES(TPlanData, TDataModule)
 public:
  explicit TPlanData(TComponent* owner) : TDataModule(owner) {
    TDesigner d(this);
    d.Add(cdsBody1, "cdsBody1");
    // Add() fills the member it is given and puts the field into the dataset passed last. That
    // pointer is read at this call, so cdsBody1 has to be added before its fields.
    d.Add(cdsBody1TB003, "cdsBody1TB003", cdsBody1)
        .Set("FieldName", "TB003")
        .Set("DisplayLabel", "Item")
        .Set("DisplayWidth", 20)
        .On("OnValidate", "cdsBody1TB003Validate");
    d.Add(cdsBody1TB021, "cdsBody1TB021", cdsBody1)
        .Set("FieldName", "TB021")
        .Set("DisplayLabel", "Quantity")
        .On("OnChange", "cdsBody1TB021Change");
    // A lookup field names the dataset it looks in, declared after it.
    d.Add(cdsBody1ItemName, "cdsBody1ItemName", cdsBody1)
        .Set("FieldName", "ItemName")
        .Set("FieldKind", "fkLookup")
        .Set("KeyFields", "TB003")
        .Set("LookupDataSet", "cdsItems")
        .Set("LookupKeyFields", "MB001")
        .Set("LookupResultField", "MB002")
        .Set("Size", 30);
    d.Add(cdsItems, "cdsItems");
    // Ties the names used in On() above to member functions. Both handlers are registered after
    // the fields that name them, so a name cannot be resolved at the moment On() is called.
    d.Handler("cdsBody1TB003Validate", &TPlanData::cdsBody1TB003Validate);
    d.Handler("cdsBody1TB021Change", &TPlanData::cdsBody1TB021Change);
  }

  // The lookup table is filled before the main dataset is created, so item "A-1" can be found from
  // the start. ItemName gets no definition in cdsBody1: it stores nothing and takes its value from
  // MB002 of the row whose MB001 equals TB003.
  void Open() {
    cdsItems->FieldDefs().Add("MB001", db::TFieldType::String, 20);
    cdsItems->FieldDefs().Add("MB002", db::TFieldType::String, 30);
    cdsItems->CreateDataSet();
    cdsItems->Append();
    cdsItems->FieldByName("MB001")->SetAsString("A-1");
    cdsItems->FieldByName("MB002")->SetAsString("Bolt");
    cdsItems->Post();
    cdsBody1->FieldDefs().Add("TB003", db::TFieldType::String, 20);
    cdsBody1->FieldDefs().Add("TB021", db::TFieldType::Float);
    cdsBody1->CreateDataSet();
  }

  // The null defaults are applied before the constructor's body runs, so they cannot overwrite the
  // pointers that Add() puts in.
  TwwClientDataSet* cdsBody1 = nullptr;
  db::TStringField* cdsBody1TB003 = nullptr;
  db::TFloatField* cdsBody1TB021 = nullptr;
  db::TStringField* cdsBody1ItemName = nullptr;
  TwwClientDataSet* cdsItems = nullptr;
  // Counts runs of the OnChange handler, so a test can tell one notification from none or two.
  int changes = 0;

  void cdsBody1TB003Validate(db::TField* field) {
    // Throwing refuses the value, and the exception reaches whoever set the field.
    if (field->AsString().empty()) throw core::EDatabaseError("An item is required");
  }
  void cdsBody1TB021Change(db::TField*) { ++changes; }
};

class FieldDesignTest : public ::testing::Test {
 protected:
  TApplication app;
  // Must stay below app: members are initialized in the order of declaration, and Install() takes
  // the application.
  vcl::testing::TScriptedDialogs& dialogs = vcl::testing::TScriptedDialogs::Install(app);
};

TEST_F(FieldDesignTest, FieldsArePlacedInTheirDatasetWithTheirSettings) {
  core::Owned<TPlanData> data(Create<TPlanData>(nullptr));
  // The count is taken before Open(), so the three fields come from the design alone; the lookup
  // field counts as one of them.
  ASSERT_EQ(data->cdsBody1->FieldCount(), 3);
  EXPECT_EQ(data->cdsBody1TB003->DataSet(), data->cdsBody1);
  // A field belongs to its dataset but is owned by the module, which is why the module's
  // FindComponent() finds it by name.
  EXPECT_EQ(data->cdsBody1TB003->Owner(), data.get());
  EXPECT_EQ(data->FindComponent("cdsBody1TB021"), data->cdsBody1TB021);
  EXPECT_EQ(data->cdsBody1TB003->DisplayLabel(), "Item");
  EXPECT_EQ(data->cdsBody1TB003->DisplayWidth(), 20);
  EXPECT_EQ(data->cdsBody1ItemName->LookupDataSet(), data->cdsItems);
  EXPECT_EQ(data->cdsItems->FieldCount(), 0);
}

TEST_F(FieldDesignTest, FieldEventsTellWhichPublishedHandlerTheyRun) {
  core::Owned<TPlanData> data(Create<TPlanData>(nullptr));
  EXPECT_EQ(data->cdsBody1TB003->OnValidate.HandlerName(), "cdsBody1TB003Validate");
  EXPECT_EQ(core::GetEventHandlerName(data->cdsBody1TB021, "OnChange"), "cdsBody1TB021Change");
  // An event with no handler reports an empty name, so code may compare names without checking
  // first whether a handler is set.
  EXPECT_EQ(data->cdsBody1TB021->OnValidate.HandlerName(), "");
  // Code hands one field's handler to another; the question "is it that handler" follows.
  data->cdsBody1ItemName->OnValidate = data->cdsBody1TB003->OnValidate;
  EXPECT_EQ(data->cdsBody1ItemName->OnValidate.HandlerName(), "cdsBody1TB003Validate");
}

TEST_F(FieldDesignTest, OpenedDatasetUsesThePlacedFieldsAndTheirHandlers) {
  core::Owned<TPlanData> data(Create<TPlanData>(nullptr));
  data->Open();
  // Comparing the pointers shows that opening took over the placed object and did not create a
  // second field for TB021, which would have none of its handlers.
  EXPECT_EQ(data->cdsBody1->FieldByName("TB021"), data->cdsBody1TB021);
  data->cdsBody1->Append();
  EXPECT_THROW(data->cdsBody1TB003->SetAsString(""), core::EDatabaseError);
  data->cdsBody1TB003->SetAsString("A-1");
  // Setting the key is enough to fill the lookup field: "A-1" in TB003 finds the row with "Bolt".
  EXPECT_EQ(data->cdsBody1ItemName->AsString(), "Bolt");
  data->cdsBody1TB021->SetAsFloat(12.5);
  EXPECT_EQ(data->changes, 1);
  data->cdsBody1->Post();
  EXPECT_EQ(data->cdsBody1->RecordCount(), 1);
}

class TMisspeltFieldData : public TDataModule {
 public:
  explicit TMisspeltFieldData(TComponent* owner) : TDataModule(owner) {
    TDesigner d(this);
    TwwClientDataSet* cds = nullptr;
    db::TStringField* field = nullptr;
    d.Add(cds, "cdsMain");
    // No component called cdsNone is placed, so this reference cannot be resolved.
    d.Add(field, "cdsMainTA001", cds).Set("FieldName", "TA001").Set("LookupDataSet", "cdsNone");
  }
};

TEST_F(FieldDesignTest, FieldDesignMistakesNameTheFieldAndTheProperty) {
  // The error has to come out of creating the module, and its text must give field, property and
  // missing name, so the faulty setting can be found. FAIL() covers the case that nothing is
  // thrown.
  try {
    Create<TMisspeltFieldData>(nullptr);
    FAIL() << "an unknown dataset name must raise";
  } catch (const EDesignError& e) {
    EXPECT_NE(std::string(e.what()).find("cdsMainTA001.LookupDataSet names no component cdsNone"),
              std::string::npos)
        << e.what();
  }
  // A module whose constructor failed must not stay listed with the screen.
  EXPECT_EQ(app.Screen().DataModuleCount(), 0);
}

}  // namespace
