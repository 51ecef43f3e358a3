/*
 * Wires a form entirely from code and records what its event handlers receive, so tests can check
 * data-aware behaviour without a screen. The constructor adds components under string names, links
 * them to one dataset, then registers the handlers those names refer to. The OnCreate handler
 * defines the fields and posts three lines, so field lookups work only after it has run. User
 * input reaches the grid, which calls the handlers; they append to public vectors and counters
 * that a test reads back. The fixture creates the form after the scripted dialogs are installed
 * and frees it before the application goes.
 */
#pragma once
// A small sample window over an in-memory client dataset of order lines: data-aware
// controls for the current line, a navigator, and a data grid with an indicator button and
// in-cell editors named by the dataset's control-type list. The fixture shows it on the
// null widget set with the scripted dialog service and the user driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/NullWidgetSet.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"

namespace vcldb_test {

// VCL colours hold blue, green and red from the high byte down, so this is red CE, green F9, blue
// E7.
constexpr vcl::TColor kEvenRowColor = 0xE7F9CE;
constexpr vcl::TColor kOddRowColor = 0xECFFFB;
constexpr vcl::TColor kKeyTitleColor = vcl::RGB(0, 200, 200);

// Public members let a test reach the controls, the recorded events and the two switches,
// sortedField and swallowCtrlDelete, directly.
class TSampleForm : public vcl::TForm {
  ORM_CLASS_NO_PROPERTIES(TSampleForm, vcl::TForm)
 public:
  explicit TSampleForm(vcl::TComponent* owner) : TForm(owner) {
    using namespace vcl;
    // Components are added in dependency order: the dataset first, then the data source that
    // points at it, then the controls that point at the data source.
    TDesigner d(this);
    d.Self()
        .Set("Caption", "Order lines")
        .Set("ClientWidth", 640)
        .Set("ClientHeight", 400)
        .Set("KeyPreview", true)
        .On("OnCreate", "FormCreate");
    // An entry starts with the field name and the kind of cell control. For CustomEdit the third
    // part is the name of a component, here one added further down, so renaming that component
    // means changing this text too. For DONE the last two parts are the checked and unchecked
    // values and must agree with chkDone.
    d.Add(cdsLines, "cdsLines").With([](TwwClientDataSet& c) {
      c.ControlType().Add("WAREHOUSE;CustomEdit;cboWarehouseG");
      c.ControlType().Add("TAX;CustomEdit;cboTaxG");
      c.ControlType().Add("DONE;CheckBox;Y;N");
    });
    d.Add(dsLines, "dsLines").With([this](db::TDataSource& s) { s.SetDataSet(cdsLines); });
    // At the VCL's default image size of 16 by 16, this bitmap splits into two images, which gives
    // gdLinesCalcTitleImage its index 1.
    d.Add(SortMapList, "SortMapList").With([](TImageList& images) {
      TBitmap arrows;
      arrows.SetSize(32, 16);
      images.Add(arrows);
    });
    // The data source is given by name here and by pointer on txtName. Both controls show NAME, so
    // they follow the same field of the same line.
    d.Add(edName, "edName", this)
        .Set("Left", 8)
        .Set("Top", 8)
        .Set("DataField", "NAME")
        .Set("DataSource", "dsLines");
    d.Add(txtName, "txtName", this)
        .Set("Left", 140)
        .Set("Top", 8)
        .Set("DataField", "NAME")
        .Set("DataSource", dsLines);
    // With MapList on, an item is the shown text, a tab and the stored value: a line whose KIND is
    // P shows "P:Purchased". The stored part has to fit the one-character field.
    d.Add(cboKind, "cboKind", this)
        .Set("Left", 8)
        .Set("Top", 34)
        .Set("DataField", "KIND")
        .Set("MapList", true)
        .Set("Style", "csDropDownList")
        .With([this](TDBComboBox& c) {
          c.SetDataSource(dsLines);
          c.Items().Add("P:Purchased\tP");
          c.Items().Add("M:Made\tM");
        });
    d.Add(chkDone, "chkDone", this)
        .Set("Left", 8)
        .Set("Top", 60)
        .Set("DataField", "DONE")
        .Set("ValueChecked", "Y")
        .Set("ValueUnchecked", "N")
        .With([this](TDBCheckBox& c) { c.SetDataSource(dsLines); });
    // Items and Values pair up by position, so High stores H and Low stores L. Inserting into one
    // list without the other would shift the pairing.
    d.Add(rgLevel, "rgLevel", this)
        .Set("Left", 200)
        .Set("Top", 34)
        .Set("DataField", "LEVEL")
        .With([this](TDBRadioGroup& g) {
          g.SetDataSource(dsLines);
          g.Items().Add("High");
          g.Items().Add("Low");
          g.Values().Add("H");
          g.Values().Add("L");
        });
    d.Add(navLines, "navLines", this).Set("Left", 8).Set("Top", 90).With([this](TDBNavigator& n) {
      n.SetDataSource(dsLines);
    });
    // The option text is two adjacent literals that the compiler joins, so the first must end in a
    // comma. The grid's own colour equals the odd-row colour.
    d.Add(gdLines, "gdLines", this)
        .Set("Left", 0)
        .Set("Top", 120)
        .Set("Width", 640)
        .Set("Height", 200)
        .Set("FixedCols", 1)
        .Set("Options",
             "[dgEditing,dgTitles,dgIndicator,dgColumnResize,dgColLines,dgRowLines,dgTabs,"
             "dgAlwaysShowSelection,dgConfirmDelete,dgCancelOnExit,dgWordWrap]")
        .Set("KeyOptions", "[dgEnterToTab]")
        .Set("TitleButtons", true)
        .Set("Color", static_cast<int>(kOddRowColor))
        .On("OnCalcCellColors", "gdLinesCalcCellColors")
        .On("OnCalcTitleAttributes", "gdLinesCalcTitleAttributes")
        .On("OnCalcTitleImage", "gdLinesCalcTitleImage")
        .On("OnTitleButtonClick", "gdLinesTitleButtonClick")
        .On("OnKeyDown", "gdLinesKeyDown")
        .Set("DataSource", "dsLines")
        .Set("TitleImageList", "SortMapList");
    // Added with the grid rather than the form as its parent, unlike the other controls.
    d.Add(gdLinesIButton, "gdLinesIButton", gdLines)
        .Set("Width", 20)
        .Set("Height", 18)
        .On("OnClick", "gdLinesIButtonClick");
    // Neither this editor nor cboTaxG gets a DataField or DataSource; the ControlType entries
    // above tie them to the WAREHOUSE and TAX columns.
    d.Add(cboWarehouseG, "cboWarehouseG", this)
        .Set("Hint", "[F2]Warehouse")
        .On("OnCustomDlg", "BodyCustomDlg");
    d.Add(cboTaxG, "cboTaxG", this)
        .Set("MapList", true)
        .Set("Style", "csDropDownList")
        .With([](TDBComboBox& c) {
          c.Items().Add("1:Tax included\t1");
          c.Items().Add("2:Tax added\t2");
        });
    // The names must match the strings given to On above, character for character.
    d.Handler("FormCreate", &TSampleForm::FormCreate);
    d.Handler("gdLinesCalcCellColors", &TSampleForm::gdLinesCalcCellColors);
    d.Handler("gdLinesCalcTitleAttributes", &TSampleForm::gdLinesCalcTitleAttributes);
    d.Handler("gdLinesCalcTitleImage", &TSampleForm::gdLinesCalcTitleImage);
    d.Handler("gdLinesTitleButtonClick", &TSampleForm::gdLinesTitleButtonClick);
    d.Handler("gdLinesKeyDown", &TSampleForm::gdLinesKeyDown);
    d.Handler("gdLinesIButtonClick", &TSampleForm::gdLinesIButtonClick);
    d.Handler("BodyCustomDlg", &TSampleForm::BodyCustomDlg);
  }

  // Filled in by the Add calls of the constructor and null before them.
  vcl::TwwClientDataSet* cdsLines = nullptr;
  db::TDataSource* dsLines = nullptr;
  vcl::TImageList* SortMapList = nullptr;
  vcl::TDBEdit* edName = nullptr;
  vcl::TDBText* txtName = nullptr;
  vcl::TDBComboBox* cboKind = nullptr;
  vcl::TDBCheckBox* chkDone = nullptr;
  vcl::TDBRadioGroup* rgLevel = nullptr;
  vcl::TDBNavigator* navLines = nullptr;
  vcl::TwwDBGrid* gdLines = nullptr;
  vcl::TGridIndicatorButton* gdLinesIButton = nullptr;
  vcl::TDBComboDlg* cboWarehouseG = nullptr;
  vcl::TDBComboBox* cboTaxG = nullptr;

  // What the handlers saw.
  std::vector<int> paintedRecordNumbers;
  std::vector<std::string> titleClicks;
  std::vector<std::string> customDialogs;
  int indicatorClicks = 0;
  // No handler here changes it, so a title click alone does not move the sort image; a test sets
  // it.
  std::string sortedField;
  // When true, gdLinesKeyDown eats Ctrl+Delete before the grid can act on it.
  bool swallowCtrlDelete = false;

  db::TField* Field(const char* name) const { return cdsLines->FieldByName(name); }

  void FormCreate(vcl::TObject*) {
    auto& defs = cdsLines->FieldDefs();
    defs.Add("CODE", db::TFieldType::String, 4);
    defs.Add("NAME", db::TFieldType::String, 12);
    defs.Add("KIND", db::TFieldType::String, 1);
    defs.Add("DONE", db::TFieldType::String, 1);
    defs.Add("LEVEL", db::TFieldType::String, 1);
    defs.Add("WAREHOUSE", db::TFieldType::String, 10);
    defs.Add("TAX", db::TFieldType::String, 1);
    defs.Add("QTY", db::TFieldType::Float);
    defs.Add("NOTE", db::TFieldType::String, 20);
    cdsLines->CreateDataSet();
    Field("CODE")->SetDisplayLabel("Line");
    Field("NAME")->SetDisplayLabel("Item name");
    Field("QTY")->SetDisplayLabel("Quantity");
    Field("NOTE")->SetVisible(false);
    AddLine("0001", "Bolt", "P", "Y", "H", "W01", "1", 10);
    AddLine("0002", "Nut", "M", "N", "L", "W02", "2", 20);
    AddLine("0003", "Washer", "P", "N", "H", "W01", "1", 30);
    cdsLines->First();
  }

  // Posts one complete line at the end of the dataset. NOTE is not set, so it stays without a
  // value.
  void AddLine(const char* code, const char* name, const char* kind, const char* done,
               const char* level, const char* warehouse, const char* tax, double qty) {
    cdsLines->Append();
    Field("CODE")->SetAsString(code);
    Field("NAME")->SetAsString(name);
    Field("KIND")->SetAsString(kind);
    Field("DONE")->SetAsString(done);
    Field("LEVEL")->SetAsString(level);
    Field("WAREHOUSE")->SetAsString(warehouse);
    Field("TAX")->SetAsString(tax);
    Field("QTY")->SetAsFloat(qty);
    cdsLines->Post();
  }

  // Even records pale green, odd ones and unknown numbers pale yellow; fixed cells untouched.
  void gdLinesCalcCellColors(vcl::TObject*, db::TField*, vcl::TGridDrawState state, bool, int recNo,
                             vcl::TFont& font, vcl::TBrush& brush) {
    // Recorded before the fixed-cell check, so calls for fixed cells are in the list too.
    paintedRecordNumbers.push_back(recNo);
    if (state & vcl::gdFixed) return;
    // The test for a positive number comes first because 0 % 2 is also 0: record 2 turns green,
    // while 3 and 0 turn yellow.
    brush.SetColor(recNo > 0 && recNo % 2 == 0 ? kEvenRowColor : kOddRowColor);
    font.SetColor(vcl::clBlack);
  }
  void gdLinesCalcTitleAttributes(vcl::TObject*, const std::string& fieldName, vcl::TFont&,
                                  vcl::TBrush& brush, vcl::TAlignment&) {
    if (fieldName == "CODE") brush.SetColor(kKeyTitleColor);
  }
  void gdLinesCalcTitleImage(vcl::TObject*, db::TField* field,
                             vcl::TTitleImageAttributes& attributes) {
    if (field && field->FieldName() == sortedField) attributes.ImageIndex = 1;
  }
  void gdLinesTitleButtonClick(vcl::TObject*, const std::string& fieldName) {
    titleClicks.push_back(fieldName);
  }
  void gdLinesKeyDown(vcl::TObject*, uint16_t& key, vcl::TShiftState shift) {
    // The key is passed by reference, and setting it to 0 marks it as handled.
    if (swallowCtrlDelete && key == vcl::VK_DELETE && (shift & vcl::ssCtrl)) key = 0;
  }
  void gdLinesIButtonClick(vcl::TObject*) { ++indicatorClicks; }
  // The cast needs a sender that is a component; the control wired to this handler is
  // cboWarehouseG.
  void BodyCustomDlg(vcl::TObject* sender) {
    customDialogs.push_back(static_cast<vcl::TComponent*>(sender)->Name());
  }
};

class SampleWindowTest : public ::testing::Test {
 protected:
  SampleWindowTest() { form_->Show(); }
  // Runs before the members are destroyed, so the application still exists while the form is
  // freed.
  ~SampleWindowTest() override { form_->Free(); }

  vcl::TNullWidgetSet& WidgetSet() { return static_cast<vcl::TNullWidgetSet&>(app_.WidgetSet()); }
  db::TField* Field(const char* name) const { return form_->Field(name); }
  std::string Value(const char* name) const { return Field(name)->AsString(); }
  db::TDataSetState State() const { return form_->cdsLines->State(); }

  // Members are initialised in this order: the form needs the application as owner, and the
  // scripted dialogs are in place before the form can ask anything.
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs& dialogs_ = vcl::testing::TScriptedDialogs::Install(app_);
  TSampleForm* form_ = vcl::Create<TSampleForm>(&app_);
  vcl::testing::TUserDriver user_{app_};
};

}  // namespace vcldb_test
