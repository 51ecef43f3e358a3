/*
 * Checks how a converter derives its display and database modes from the profile and the system
 * code page, and what each mode then does to values, fonts, message boxes and a whole window. The
 * profile has to be written before a converter is created, and a translator has to be set before
 * any text changes. A fake translator shared with the converter records the calls that reach it,
 * which also reveals answers served from memory. The window tests run the conversion over a form
 * holding many kinds of component and compare texts, styles and fonts with the design. The last
 * tests drive that form as a user would and read the input back.
 */
#include "localisation/CodeConverter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Design.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"
#include "platform/win/System.h"
#include "tests/common/Installation.h"
#include "tests/localisation/FakeTranslator.h"

namespace {

using core::Variant;

// ui and db are written into the profile as text; system is the number set as the ANSI code page
// of the simulated Windows.
struct CodePages {
  const char* ui;
  const char* db;
  int system;
};

// A client installation in D:\App whose profile names the code pages, and a server one in
// E:\Srv; the application context is fresh for every test.
class Converter : public Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    WriteRegistry({{"ClientPath", "D:\\App"}, {"ServerPath", "E:\\Srv"}});
    // The application comes before the scripted dialogs, which are installed on it, and in
    // TearDown it goes before the installation is taken down.
    application_ = std::make_unique<vcl::TApplication>();
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(*application_);
  }
  void TearDown() override {
    application_.reset();
    Installation::TearDown();
  }

  // Call this before creating the converter that is to use the pages. It replaces the whole client
  // profile, so nothing remains from an earlier case in the same test.
  void UseCodePages(const CodePages& pages) {
    WriteFile("D:\\App\\HarrowC.ini", std::string("[CodePage]\r\nUICodePage=") + pages.ui +
                                          "\r\nDBCodePage=" + pages.db + "\r\n");
    win::SetAnsiCodePage(pages.system);
  }

  // A converter over the given code pages, with a fake translator set.
  core::Owned<TCodeConverter> Make(const CodePages& pages, core::TComponent* owner = nullptr) {
    UseCodePages(pages);
    auto converter = core::MakeOwned<TCodeConverter>(owner);
    // The converter gets the same object that translator_ points to, so a test can read its calls
    // or make it fail afterwards.
    converter->SetTranslator(Variant(translator_));
    return converter;
  }

  std::shared_ptr<FakeTranslator> translator_ = std::make_shared<FakeTranslator>();
  std::unique_ptr<vcl::TApplication> application_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
};

// Display mode 0 and database mode 0: no value is converted in either direction.
constexpr CodePages kGBOnGB{"936", "936", 936};
// Display mode 4 and database mode 1: texts on screen stay GB, but what goes to the database
// becomes Big5.
constexpr CodePages kGBOnBig5{"936", "950", 950};
// Display mode 2 and database mode 2: screen texts become Big5, and values for the database go
// back to GB.
constexpr CodePages kBig5{"950", "936", 936};

TEST_F(Converter, ModesFollowTheConfiguredCodePages) {
  struct Case {
    CodePages pages;
    int uiMode, dbMode;
  };
  // A display page of 950 gives display mode 2 on either system; 936 gives 0 on a 936 system and 4
  // on a 950 one. The database mode compares the two configured pages only: equal gives 0, display
  // 936 with database 950 gives 1, and the reverse gives 2.
  const Case cases[] = {
      {{"936", "936", 936}, 0, 0}, {{"936", "936", 950}, 4, 0}, {{"950", "936", 936}, 2, 2},
      {{"936", "950", 950}, 4, 1}, {{"950", "950", 950}, 2, 0}, {{"936", "950", 936}, 0, 1},
  };
  for (const Case& c : cases) {
    UseCodePages(c.pages);
    const auto converter = core::MakeOwned<TCodeConverter>(nullptr);
    SCOPED_TRACE(std::string(c.pages.ui) + "/" + c.pages.db + " on " +
                 std::to_string(c.pages.system));
    EXPECT_EQ(converter->UICodePage(), c.pages.ui);
    EXPECT_EQ(converter->DBCodePage(), c.pages.db);
    EXPECT_EQ(converter->SystemCodePage(), std::to_string(c.pages.system));
    EXPECT_EQ(converter->UIMode(), c.uiMode);
    EXPECT_EQ(converter->DBMode(), c.dbMode);
  }
}

TEST_F(Converter, MissingConfigurationLeavesGBPagesAndNoConversion) {
  // The registry file does not exist, so no client path and no profile can be found, and both
  // pages fall back to 936.
  win::SetRegistryFile((root_ / "missing.reg").string());
  const auto converter = core::MakeOwned<TCodeConverter>(nullptr);
  EXPECT_EQ(converter->UICodePage(), "936");
  EXPECT_EQ(converter->DBCodePage(), "936");
  EXPECT_EQ(converter->UIMode(), 0);
  EXPECT_EQ(converter->DBMode(), 0);
  EXPECT_TRUE(converter->Translator().IsEmpty());
}

TEST_F(Converter, ServerDesignReadsTheServerProfile) {
  UseCodePages(kGBOnGB);
  WriteFile("E:\\Srv\\HarrowS.ini", "[CodePage]\r\nUICodePage=950\r\nDBCodePage=936\r\n");
  const auto converter = core::MakeOwned<TCodeConverter>(nullptr);
  // A new converter follows the client profile, although the server profile already exists with
  // other pages.
  EXPECT_EQ(converter->UIMode(), 0);
  // The property is set from text by its name. Changing it makes the existing converter read the
  // other profile at once, so pages and modes change without creating a new one.
  ASSERT_TRUE(core::SetPropertyFromText(
      converter.get(), *core::FindProperty(converter.get(), "DesignType"), "dtServer"));
  EXPECT_EQ(converter->DesignType(), TDesignType::dtServer);
  EXPECT_EQ(converter->UICodePage(), "950");
  EXPECT_EQ(converter->UIMode(), 2);
  EXPECT_EQ(converter->DBMode(), 2);
}

TEST_F(Converter, ConvertValueByDirection) {
  const auto converter = Make(kGBOnGB);
  struct Case {
    int direction;
    Variant value, expected;
    std::vector<std::string> calls;
  };
  // Direction 2 goes from GB to Big5 and direction 1 back. Any other direction tested returns the
  // value without asking the translator, and so do Empty and Null, which also keep their kind.
  const Case cases[] = {
      {2, "简体汉语", "簡體漢語", {"GBtoBig5"}},
      {1, "簡體漢語", "简体汉语", {"BIG5toGB"}},
      {0, "简体", "简体", {}},
      {3, "简体", "简体", {}},
      {4, "简体", "简体", {}},
      {2, Variant(), Variant(), {}},
      {2, Variant::Null(), Variant::Null(), {}},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the list compared below holds only the calls of that case.
    translator_->calls.clear();
    SCOPED_TRACE(c.direction);
    EXPECT_EQ(converter->ConvertValue(c.direction, c.value), c.expected);
    EXPECT_EQ(translator_->calls, c.calls);
  }
}

TEST_F(Converter, ConvertValueWalksArraysOfOneAndTwoDimensions) {
  const auto converter = Make(kGBOnGB);
  const Variant flat = core::VarArrayOf({"简", "国", Variant::Null(), 7});
  // Only the texts are converted: Null stays Null and the number stays a number.
  EXPECT_EQ(converter->ConvertValue(2, flat), core::VarArrayOf({"簡", "國", Variant::Null(), 7}));

  const Variant nested = core::VarArrayOf({"单据", core::VarArrayOf({"标题", "说"})});
  EXPECT_EQ(converter->ConvertValue(2, nested),
            core::VarArrayOf({"單據", core::VarArrayOf({"標題", "說"})}));

  // The bounds are given as low and high pairs: rows 1 to 2, columns 0 to 1. The converted copy
  // must keep them and not start its rows at 0.
  Variant table = core::VarArrayCreate({1, 2, 0, 1});
  table.At(1, 0) = "计划";
  table.At(1, 1) = 12;
  table.At(2, 0) = "货";
  const Variant converted = converter->ConvertValue(2, table);
  EXPECT_EQ(converted.LowBound(1), 1);
  EXPECT_EQ(converted.HighBound(2), 1);
  EXPECT_EQ(converted.At(1, 0), Variant("計劃"));
  EXPECT_EQ(converted.At(1, 1), Variant(12));
  EXPECT_EQ(converted.At(2, 0), Variant("貨"));
  // This element was never assigned and must stay Empty, not turn into an empty text.
  EXPECT_TRUE(converted.At(2, 1).IsEmpty());
  EXPECT_EQ(table.At(1, 0), Variant("计划")) << "the argument is left as it was";
}

TEST_F(Converter, WithoutTranslatorEveryConversionGivesItsInput) {
  // These pages give display mode 2 and database mode 2, so it is only the lack of a translator
  // that leaves the values alone.
  UseCodePages(kBig5);
  const auto converter = core::MakeOwned<TCodeConverter>(nullptr);
  EXPECT_EQ(converter->ConvertValue(2, "简体"), Variant("简体"));
  EXPECT_EQ(converter->ToDisplay("简体"), Variant("简体"));
  EXPECT_EQ(converter->FromDisplay("簡體"), Variant("簡體"));
  EXPECT_EQ(converter->ToDatabase("簡體"), Variant("簡體"));
  EXPECT_EQ(converter->GBToBig5Text("简体"), "简体");
}

TEST_F(Converter, RepeatedTextsAskTheTranslatorOnce) {
  const auto converter = Make(kGBOnGB);
  // Fifty single values and the hundred array elements below are all the same text in the same
  // direction, and together they cost one call.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(converter->ConvertValue(2, "单据"), Variant("單據"));
  std::vector<Variant> rows(100, Variant("单据"));
  EXPECT_EQ(converter->ConvertValue(2, core::VarArrayOf(rows)),
            core::VarArrayOf(std::vector<Variant>(100, Variant("單據"))));
  EXPECT_EQ(translator_->calls, std::vector<std::string>{"GBtoBig5"});

  // Each direction has answers of its own; the text method of a direction is the same member
  // of the translator; a new translator starts afresh.
  EXPECT_EQ(converter->ConvertValue(1, "单据"), Variant("单据"));
  // Answered from what direction 2 has already learned. The second call counted below is the
  // direction 1 conversion of the line above.
  EXPECT_EQ(converter->GBToBig5Text("单据"), "單據");
  EXPECT_EQ(translator_->calls.size(), 2u);
  // Even setting the same object again drops the remembered answers, which makes the next
  // conversion the third call.
  converter->SetTranslator(Variant(translator_));
  converter->ConvertValue(2, "单据");
  EXPECT_EQ(translator_->calls.size(), 3u);
}

TEST_F(Converter, DisplayAndDatabaseConversionsFollowTheModes) {
  struct Case {
    CodePages pages;
    const char *toDisplay, *fromDisplay, *toDatabase;
  };
  // Each conversion is given "简体" and "簡體" in turn; the results are in that order.
  const Case cases[] = {
      {kGBOnGB, "简体|簡體", "简体|簡體", "简体|簡體"},
      {kGBOnBig5, "简体|簡體", "简体|簡體", "簡體|簡體"},
      {kBig5, "簡體|簡體", "简体|简体", "简体|简体"},
  };
  for (const Case& c : cases) {
    const auto converter = Make(c.pages);
    SCOPED_TRACE(std::string(c.pages.ui) + "/" + c.pages.db);
    // Runs one conversion on the simplified and then the traditional text and joins the results
    // with a bar, the form used in the table. A text already in the target script comes back
    // unchanged, so "簡體|簡體" means conversion to Big5.
    auto both = [&](auto convert) {
      return convert(Variant("简体")).AsString() + "|" + convert(Variant("簡體")).AsString();
    };
    EXPECT_EQ(both([&](const Variant& v) { return converter->ToDisplay(v); }), c.toDisplay);
    EXPECT_EQ(both([&](const Variant& v) { return converter->FromDisplay(v); }), c.fromDisplay);
    EXPECT_EQ(both([&](const Variant& v) { return converter->ToDatabase(v); }), c.toDatabase);
  }
}

TEST_F(Converter, TranslatorFailureKeepsTheValueOnlyWhenReadingBack) {
  // Pages on which all the conversions below do call the translator; with equal GB pages the
  // display and database ones would never reach the failure.
  const auto converter = Make(kBig5);
  // FromDisplay and ToDatabase catch the failure and return their input, while ToDisplay and the
  // plain text method let the exception through to the caller.
  translator_->failing = true;
  EXPECT_EQ(converter->FromDisplay("簡體"), Variant("簡體"));
  EXPECT_EQ(converter->ToDatabase("簡體"), Variant("簡體"));
  EXPECT_THROW(converter->ToDisplay("简体"), core::EOleException);
  EXPECT_THROW(converter->GBToBig5Text("简体"), core::EOleException);
}

TEST_F(Converter, TextConversionsUseThePlainStringMethods) {
  const auto converter = Make(kGBOnGB);
  EXPECT_EQ(converter->Big5ToGBText("簡體"), "简体");
  EXPECT_EQ(converter->GBToBig5Text("简体"), "簡體");
  EXPECT_EQ(converter->GBToBig5Text(""), "");
  // Two calls for three conversions: the empty text is returned without asking. The member names
  // differ in letter case from those ConvertValue uses.
  EXPECT_EQ(translator_->calls, (std::vector<std::string>{"Big5ToGB", "GBToBig5"}));
}

TEST_F(Converter, ApplyFontByMode) {
  struct Case {
    int mode;
    const char* name;
    int charset;
  };
  // Modes 0, 1 and 4 select the GB character set, 2 and 3 the Big5 one, both with SimSun. Any
  // other mode, such as 5 or 255, leaves the font as it was.
  const Case cases[] = {
      {0, "SimSun", vcl::GB2312_CHARSET},      {1, "SimSun", vcl::GB2312_CHARSET},
      {4, "SimSun", vcl::GB2312_CHARSET},      {2, "SimSun", vcl::CHINESEBIG5_CHARSET},
      {3, "SimSun", vcl::CHINESEBIG5_CHARSET}, {5, "Arial", vcl::ANSI_CHARSET},
      {255, "Arial", vcl::ANSI_CHARSET},
  };
  for (const Case& c : cases) {
    vcl::TFont font;
    // A starting name and character set that neither outcome uses, so an untouched font can be
    // told from a changed one.
    font.SetName("Arial");
    font.SetCharset(vcl::ANSI_CHARSET);
    TCodeConverter::ApplyFont(c.mode, font);
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(font.Name(), c.name);
    EXPECT_EQ(font.Charset(), c.charset);
  }
}

TEST_F(Converter, MessageBoxTakesTheOwnersCaptionAndTheModesFont) {
  struct Case {
    CodePages pages;
    bool padded;
    int charset;
  };
  // Six spaces are appended except where both the display page and the system page are 950. The
  // character set follows the display page alone: 936 on a 950 system still gives GB2312.
  const Case cases[] = {
      {kGBOnGB, true, vcl::GB2312_CHARSET},
      {{"950", "950", 936}, true, vcl::CHINESEBIG5_CHARSET},
      {{"950", "950", 950}, false, vcl::CHINESEBIG5_CHARSET},
      {kGBOnBig5, true, vcl::GB2312_CHARSET},
  };
  for (const Case& c : cases) {
    auto form = vcl::CreateOwned<vcl::TForm>(nullptr);
    form->SetCaption("计划维护");
    // The owner starts minimised because showing the message must also bring it back to its normal
    // state.
    form->SetWindowState(vcl::TWindowState::wsMinimized);
    const auto converter = Make(c.pages, form.get());
    dialogs_->ClearShown();
    dialogs_->AnswerMessage(vcl::mrNo);
    SCOPED_TRACE(std::string(c.pages.ui) + " on " + std::to_string(c.pages.system));

    EXPECT_EQ(converter->ShowMessageBox("保存吗?", vcl::TMsgDlgType::mtConfirmation, vcl::mbYesNo),
              vcl::mrNo);
    ASSERT_EQ(dialogs_->Shown().size(), 1u);
    const vcl::testing::TShownDialog& shown = dialogs_->Shown()[0];
    EXPECT_EQ(shown.text, c.padded ? "保存吗?      " : "保存吗?");
    EXPECT_EQ(shown.caption, "计划维护");
    EXPECT_EQ(shown.type, vcl::TMsgDlgType::mtConfirmation);
    EXPECT_EQ(shown.buttons, vcl::mbYesNo);
    EXPECT_EQ(shown.fontName, "SimSun");
    EXPECT_EQ(shown.fontCharset, c.charset);
    EXPECT_EQ(form->WindowState(), vcl::TWindowState::wsNormal);
  }
}

// A window with one component of each kind the conversion treats.
class TConvertedForm : public vcl::TForm {
 public:
  explicit TConvertedForm(core::TComponent* owner) : vcl::TForm(owner) {
    vcl::TDesigner d(this);
    d.Self().Set("Caption", "计划维护").Set("Hint", "标题");
    d.Add(lblTitle, "lblTitle", this).Set("Caption", "标题").Set("Hint", "说明");
    // The component's name contains the word Caption, which matters when exclusions are matched
    // against property names.
    d.Add(lblCaptionNote, "lblCaptionNote", this).Set("Caption", "说明").Set("Hint", "单据");
    d.Add(edName, "edName", this).Set("Text", "汉语");
    d.Add(cboKind, "cboKind", this).Set("Style", "csDropDown").With([](vcl::TComboBox& c) {
      c.Items().SetText("简体\r\n汉语");
      // A selection other than the first item, so a test can tell a kept selection from one that
      // was reset to 0.
      c.SetItemIndex(1);
    });
    // Has items but no selection, the case in which the Big5 display picks the first item.
    d.Add(cboList, "cboList", this).Set("Style", "csDropDownList").With([](vcl::TComboBox& c) {
      c.Items().SetText("国\r\n单据");
    });
    d.Add(cboSimple, "cboSimple", this).Set("Style", "csSimple");
    d.Add(lstItems, "lstItems", this).Set("Style", "lbStandard").With([](vcl::TListBox& l) {
      l.Items().SetText("计划\r\n货");
    });
    d.Add(mmoNote, "mmoNote", this).With([](vcl::TMemo& m) { m.Lines().SetText("说明\r\n标题"); });
    d.Add(pmGrid, "pmGrid");
    d.Add(miCopy, "miCopy", pmGrid).Set("Caption", "单据");
    d.Add(mmMain, "mmMain");
    d.Add(stbMain, "stbMain", this).With([](vcl::TStatusBar& b) {
      b.Panels().Add(80, "单据");
      // A panel without text, which must still be empty after conversion.
      b.Panels().Add(40);
    });
    d.Add(lvwSplits, "lvwSplits", this).With([](vcl::TListView& l) {
      l.Columns().Add()->SetCaption("货");
      l.Columns().Add()->SetCaption("单据");
      vcl::TListItem* item = l.Items().Add();
      item->SetCaption("国");
      item->SubItems().SetText("计划\r\n说明");  // the second sub-item has no column
    });
    // Columns without a single item: the headings have to be converted all the same.
    d.Add(lvwEmpty, "lvwEmpty", this).With([](vcl::TListView& l) {
      l.Columns().Add()->SetCaption("标题");
    });
    d.Add(navLines, "navLines", this).With([](vcl::TDBNavigator& n) {
      n.Hints().SetText("第一笔\r\n上一笔");
    });
    d.Add(cboTB021G, "cboTB021G", this).Set("DataField", "TB021").With([](vcl::TDBComboBox& c) {
      c.Items().SetText("国\r\n货");
    });
    d.Add(gdBody1, "gdBody1", this);
    d.Add(btnSave, "btnSave", this).Set("Caption", "保存");
    // Only two of the four cells hold text, so the handling of empty cells is covered too.
    d.Add(sgdCells, "sgdCells", this).With([](vcl::TStringGrid& g) {
      g.SetColCount(2);
      g.SetRowCount(2);
      g.SetCells(0, 0, "标题");
      g.SetCells(1, 1, "汉语");
    });
  }

  vcl::TLabel* lblTitle = nullptr;
  vcl::TLabel* lblCaptionNote = nullptr;
  vcl::TEdit* edName = nullptr;
  vcl::TComboBox* cboKind = nullptr;
  vcl::TComboBox* cboList = nullptr;
  vcl::TComboBox* cboSimple = nullptr;
  vcl::TListBox* lstItems = nullptr;
  vcl::TMemo* mmoNote = nullptr;
  vcl::TPopupMenu* pmGrid = nullptr;
  vcl::TMenuItem* miCopy = nullptr;
  vcl::TMainMenu* mmMain = nullptr;
  vcl::TStatusBar* stbMain = nullptr;
  vcl::TListView* lvwSplits = nullptr;
  vcl::TListView* lvwEmpty = nullptr;
  vcl::TDBNavigator* navLines = nullptr;
  vcl::TDBComboBox* cboTB021G = nullptr;
  vcl::TwwDBGrid* gdBody1 = nullptr;
  vcl::TButton* btnSave = nullptr;
  vcl::TStringGrid* sgdCells = nullptr;
};

class ConvertComponent : public Converter {
 protected:
  void SetUp() override {
    Converter::SetUp();
    // Created after the base set-up because the form needs the application, and released before
    // the base takes the application down.
    form_ = vcl::CreateOwned<TConvertedForm>(nullptr);
  }
  void TearDown() override {
    form_.reset();
    Converter::TearDown();
  }

  // Whether every text of the window's components is still as designed.
  void ExpectTextsAsDesigned() {
    // Lists read back with a line break after every line, the last included, so "简体\r\n汉语" from
    // the design is compared with a closing "\r\n".
    EXPECT_EQ(form_->lblTitle->Caption(), "标题");
    EXPECT_EQ(form_->lblTitle->Hint(), "说明");
    EXPECT_EQ(form_->edName->Text(), "汉语");
    EXPECT_EQ(form_->cboKind->Items().Text(), "简体\r\n汉语\r\n");
    EXPECT_EQ(form_->lstItems->Items().Text(), "计划\r\n货\r\n");
    EXPECT_EQ(form_->mmoNote->Lines().Text(), "说明\r\n标题\r\n");
    EXPECT_EQ(form_->miCopy->Caption(), "单据");
    EXPECT_EQ(form_->stbMain->Panels().Items(0)->Text(), "单据");
    EXPECT_EQ(form_->lvwSplits->Columns().Items(1)->Caption(), "单据");
    EXPECT_EQ(form_->lvwSplits->Items().Item(0)->Caption(), "国");
    EXPECT_EQ(form_->sgdCells->Cells(0, 0), "标题");
  }

  core::Owned<TConvertedForm> form_;
};

TEST_F(ConvertComponent, GBOnGBSystemTouchesOnlyTheScreenFonts) {
  const auto converter = Make(kGBOnGB);
  // The last argument asks for the cells of string grids as well. Here it makes no difference,
  // since display mode 0 changes no component.
  converter->ConvertComponent(form_.get(), false, true);

  // The screen's fonts are set even in mode 0, although the components keep theirs.
  EXPECT_EQ(vcl::Screen().IconFont().Charset(), vcl::GB2312_CHARSET);
  EXPECT_EQ(vcl::Screen().HintFont().Name(), "SimSun");
  EXPECT_EQ(vcl::Screen().MenuFont().Charset(), vcl::GB2312_CHARSET);
  EXPECT_TRUE(application_->ShowHint());
  EXPECT_EQ(form_->Caption(), "计划维护");
  EXPECT_EQ(form_->Hint(), "标题");
  ExpectTextsAsDesigned();
  EXPECT_NE(form_->lblTitle->Font().Name(), "SimSun");
  EXPECT_EQ(form_->cboKind->Style(), vcl::TComboBoxStyle::csDropDown);
  EXPECT_FALSE(form_->pmGrid->OwnerDraw());
  EXPECT_TRUE(translator_->calls.empty());
}

TEST_F(ConvertComponent, GBOnBig5SystemSwitchesFontsAndStylesButNotTexts) {
  const auto converter = Make(kGBOnBig5);
  ASSERT_EQ(converter->UIMode(), 4);
  converter->ConvertComponent(form_.get(), false, true);

  // The window caption depends on the system code page and not on the display mode. The translator
  // used here converts only the first two characters of this text, so the result is mixed.
  EXPECT_EQ(form_->Caption(), "計劃维护") << "the caption goes GB to Big5 on a Big5 system";
  EXPECT_EQ(form_->Hint(), "标题");
  ExpectTextsAsDesigned();
  for (vcl::TControl* control :
       {static_cast<vcl::TControl*>(form_->lblTitle), static_cast<vcl::TControl*>(form_->edName),
        static_cast<vcl::TControl*>(form_->mmoNote)}) {
    EXPECT_EQ(control->Font().Name(), "SimSun") << control->Name();
    EXPECT_EQ(control->Font().Charset(), vcl::GB2312_CHARSET) << control->Name();
  }
  // A drop-down becomes owner-drawn with variable height and a drop-down list owner-drawn with
  // fixed height, while csSimple has no replacement and stays. The selection has to survive the
  // change of style.
  EXPECT_EQ(form_->cboKind->Style(), vcl::TComboBoxStyle::csOwnerDrawVariable);
  EXPECT_EQ(form_->cboKind->ItemIndex(), 1);
  EXPECT_EQ(form_->cboList->Style(), vcl::TComboBoxStyle::csOwnerDrawFixed);
  EXPECT_EQ(form_->cboList->ItemIndex(), -1) << "only the Big5 display selects an item";
  EXPECT_EQ(form_->cboSimple->Style(), vcl::TComboBoxStyle::csSimple);
  EXPECT_EQ(form_->lstItems->Style(), vcl::TListBoxStyle::lbOwnerDrawFixed);
  EXPECT_TRUE(form_->pmGrid->OwnerDraw());
  EXPECT_TRUE(form_->mmMain->OwnerDraw());
}

TEST_F(ConvertComponent, Big5DisplayConvertsEveryText) {
  const auto converter = Make(kBig5);
  ASSERT_EQ(converter->UIMode(), 2);
  converter->ConvertComponent(form_.get(), false, true);

  EXPECT_EQ(form_->Caption(), "计划维护") << "a GB system keeps the window caption";
  EXPECT_EQ(form_->Hint(), "標題");
  EXPECT_EQ(form_->lblTitle->Caption(), "標題");
  EXPECT_EQ(form_->lblTitle->Hint(), "說明");
  EXPECT_EQ(form_->lblTitle->Font().Charset(), vcl::CHINESEBIG5_CHARSET);
  EXPECT_EQ(form_->edName->Text(), "漢語");
  EXPECT_EQ(form_->cboKind->Items().Text(), "簡體\r\n漢語\r\n");
  // The items have been replaced by converted ones, so the selection must be put back, and the
  // text shown must be the converted item.
  EXPECT_EQ(form_->cboKind->ItemIndex(), 1);
  EXPECT_EQ(form_->cboKind->Text(), "漢語");
  EXPECT_EQ(form_->cboList->ItemIndex(), 0)
      << "a combo box without a selection shows its first item";
  EXPECT_EQ(form_->lstItems->Items().Text(), "計劃\r\n貨\r\n");
  EXPECT_EQ(form_->mmoNote->Lines().Text(), "說明\r\n標題\r\n");
  EXPECT_EQ(form_->miCopy->Caption(), "單據");
  EXPECT_TRUE(form_->pmGrid->OwnerDraw());
  EXPECT_EQ(vcl::Screen().MenuFont().Charset(), vcl::CHINESEBIG5_CHARSET);
  EXPECT_EQ(form_->stbMain->Panels().Items(0)->Text(), "單據");
  EXPECT_EQ(form_->stbMain->Panels().Items(1)->Text(), "");
  EXPECT_EQ(form_->navLines->Hints().Text(), "第一筆\r\n上一筆\r\n");
  EXPECT_EQ(form_->cboTB021G->Items().Text(), "國\r\n貨\r\n");
  EXPECT_EQ(form_->cboTB021G->ItemIndex(), -1) << "a data combo box shows its field's value";
  EXPECT_EQ(form_->gdBody1->TitleFont().Charset(), vcl::CHINESEBIG5_CHARSET);
  EXPECT_EQ(form_->gdBody1->Font().Name(), "SimSun");
}

TEST_F(ConvertComponent, Big5DisplayConvertsListViewsByColumn) {
  const auto converter = Make(kBig5);
  converter->ConvertComponent(form_.get(), false, false);

  vcl::TListView& splits = *form_->lvwSplits;
  // The item's caption belongs to column 0 and sub-item n to column n + 1. With two columns only
  // sub-item 0 has a heading, so sub-item 1 is passed over.
  EXPECT_EQ(splits.Columns().Items(0)->Caption(), "貨");
  EXPECT_EQ(splits.Columns().Items(1)->Caption(), "單據");
  vcl::TListItem& item = *form_->lvwSplits->Items().Item(0);
  EXPECT_EQ(item.Caption(), "國");
  EXPECT_EQ(item.SubItems()[0], "計劃");
  EXPECT_EQ(item.SubItems()[1], "说明") << "a sub-item without a column is not shown";
  EXPECT_EQ(form_->lvwEmpty->Columns().Items(0)->Caption(), "標題");
}

TEST_F(ConvertComponent, StringGridCellsOnlyWhenGridsAreAsked) {
  const auto converter = Make(kBig5);
  converter->ConvertComponent(form_.get(), false, false);
  EXPECT_EQ(form_->sgdCells->Cells(0, 0), "标题");

  // A second run over the same form, now with grids included. Filled cells are converted and the
  // empty one stays empty.
  converter->ConvertComponent(form_.get(), false, true);
  EXPECT_EQ(form_->sgdCells->Cells(0, 0), "標題");
  EXPECT_EQ(form_->sgdCells->Cells(1, 1), "漢語");
  EXPECT_EQ(form_->sgdCells->Cells(1, 0), "");
}

TEST_F(ConvertComponent, WithoutTranslatorNothingChanges) {
  UseCodePages(kBig5);
  const auto converter = core::MakeOwned<TCodeConverter>(nullptr);
  // Taken before the calls, to show afterwards that the screen fonts were not touched either.
  const std::string menuFont = vcl::Screen().MenuFont().Name();
  converter->ConvertComponent(form_.get(), false, true);
  converter->ConvertWithExclusions(form_.get(), core::VarArrayOf({"lblTitle"}), true);
  ExpectTextsAsDesigned();
  EXPECT_EQ(vcl::Screen().MenuFont().Name(), menuFont);
  EXPECT_FALSE(form_->pmGrid->OwnerDraw());
  // The exclusion list given above is not left behind in the converter.
  EXPECT_TRUE(converter->Exclusions().empty());
}

TEST_F(ConvertComponent, ExcludedComponentKeepsItsTextsButLosesItsParentFont) {
  const auto converter = Make(kBig5);
  // Component names are matched without regard to letter case: "LBLTITLE" excludes lblTitle.
  converter->ConvertWithExclusions(form_.get(), core::VarArrayOf({"LBLTITLE", "cboKind"}), true);

  EXPECT_EQ(form_->lblTitle->Caption(), "标题");
  EXPECT_EQ(form_->lblTitle->Hint(), "说明");
  // Were ParentFont still on, the label would take over the form's font when that changes.
  // Switching it off lets the excluded component keep its designed look.
  EXPECT_FALSE(form_->lblTitle->ParentFont());
  EXPECT_NE(form_->lblTitle->Font().Name(), "SimSun");
  EXPECT_EQ(form_->cboKind->Style(), vcl::TComboBoxStyle::csDropDown);
  EXPECT_EQ(form_->cboKind->Items().Text(), "简体\r\n汉语\r\n");
  EXPECT_EQ(form_->lblCaptionNote->Caption(), "說明") << "others are converted as usual";
}

TEST_F(ConvertComponent, ExcludedPropertyNamesMatchAnywhereInTheEntry) {
  const auto converter = Make(kBig5);
  // An inner array names the component first and then the properties to leave alone. Only those
  // properties are skipped, so the label still gets the Big5 font.
  converter->ConvertWithExclusions(
      form_.get(), core::VarArrayOf({core::VarArrayOf({"lblCaptionNote", "Hint"})}), true);

  // "CAPTION" occurs in the component's own name, so its caption stays as well.
  EXPECT_EQ(form_->lblCaptionNote->Caption(), "说明");
  EXPECT_EQ(form_->lblCaptionNote->Hint(), "单据");
  EXPECT_EQ(form_->lblCaptionNote->Font().Charset(), vcl::CHINESEBIG5_CHARSET);
  EXPECT_FALSE(form_->lblCaptionNote->ParentFont());
  EXPECT_EQ(form_->lblTitle->Caption(), "標題");
}

TEST_F(ConvertComponent, ExclusionEntriesJoinNestedNamesWithCharacterThree) {
  const auto converter = Make(kBig5);
  // Three shapes of entry: a bare name, a component with a nested list of properties, and a
  // component with one property. The form has no cbTopRow; such an entry is kept in the list and
  // has no effect on the others.
  converter->ConvertWithExclusions(
      form_.get(),
      core::VarArrayOf({"cbTopRow",
                        core::VarArrayOf({"edName", core::VarArrayOf({"Text", "Hint"})}),
                        core::VarArrayOf({"mmoNote", "Lines"})}),
      true);
  // A hexadecimal escape takes in every hexadecimal digit that follows it. T, H and L end it here,
  // but a property name beginning with A to F would need the literal split after \x03.
  EXPECT_EQ(converter->Exclusions(),
            (std::vector<std::string>{"cbTopRow", "edName\x03Text\x03Hint", "mmoNote\x03Lines"}));
  EXPECT_EQ(form_->edName->Text(), "汉语");
  EXPECT_EQ(form_->mmoNote->Lines().Text(), "说明\r\n标题\r\n");
  // Excluding the lines does not exclude the font, which is converted as for any other memo.
  EXPECT_EQ(form_->mmoNote->Font().Charset(), vcl::CHINESEBIG5_CHARSET);
}

TEST_F(ConvertComponent, UserAnswersAMessageInTheDisplaysFont) {
  const auto converter = Make(kBig5, form_.get());
  converter->ConvertComponent(form_.get(), false, true);
  vcl::TModalResult answered = vcl::mrNone;
  // The handler only runs at the click below, and the message box opens inside it, so the answer
  // has to be queued before clicking.
  form_->btnSave->OnClick = {[&](core::TObject*) {
    answered = converter->ShowMessageBox(converter->ToDisplay("保存单据吗?").AsString(),
                                         vcl::TMsgDlgType::mtConfirmation, vcl::mbYesNo);
  }};
  form_->Show();
  dialogs_->AnswerMessage(vcl::mrYes);

  vcl::testing::TUserDriver user(*application_);
  user.Click(*form_->btnSave);

  EXPECT_EQ(answered, vcl::mrYes);
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  // The text was converted by ToDisplay before the call. The six trailing spaces come from a 950
  // display on a 936 system, and the caption stays GB because such a system leaves the window
  // caption alone.
  EXPECT_EQ(dialogs_->Shown()[0].text, "保存單據吗?      ");
  EXPECT_EQ(dialogs_->Shown()[0].caption, "计划维护");
  EXPECT_EQ(dialogs_->Shown()[0].fontCharset, vcl::CHINESEBIG5_CHARSET);
}

TEST_F(ConvertComponent, WhatTheUserEntersOnABig5DisplayReadsBackAsGB) {
  const auto converter = Make(kBig5);
  converter->ConvertComponent(form_.get(), false, true);
  form_->Show();
  vcl::testing::TUserDriver user(*application_);

  user.TypeInto(*form_->edName, "簡體說明");
  EXPECT_EQ(converter->FromDisplay(form_->edName->Text()), Variant("简体说明"));

  // The second item was selected by design, so choosing item 0 is a real change. The converted
  // item reads back as the GB text it was designed with.
  ASSERT_TRUE(user.SelectItem(*form_->cboKind, 0));
  EXPECT_EQ(form_->cboKind->Text(), "簡體");
  EXPECT_EQ(converter->FromDisplay(form_->cboKind->Text()), Variant("简体"));
}

}  // namespace
