// The field handlers of the root data module as a user meets them: stored values shown in
// the company's date type and separator, typed texts stored in their fixed forms, values
// rejected with their messages (and the old value kept), codes entered through the lookup
// window, code checks that fill dependent fields, and the audit fields.
#include <gtest/gtest.h>

#include <map>

#include "common/CommonUtils.h"
#include "data/RadicalCD.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/vcl/DBClientDataSet.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "tests/support/FakeWorkManager.h"

namespace {

using core::Variant;

// Fixture for the field handlers. SetUp builds a form that owns the brokers and the data module,
// and a dataset with a field for each handler family, left in an appended record because the
// validators act only while the dataset is being edited. Tests enter text through Type and read
// back AsString for the stored form and DisplayText for the shown form.
class FieldFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_ = &vcl::testing::TScriptedDialogs::Install(app_);
    owner_ = vcl::Create<vcl::TForm>(nullptr);
    brokers_ = new TBrokers(owner_);
    brokers_->UserID = "planner";
    brokers_->CompanyID = "DEMO";
    brokers_->UserGroup = "PLN";
    brokers_->DataBase = "ORMDEMO";
    // The handler joins its first two arguments into the map key, so a severity "E" followed by
    // the code 000005 finds the date message. An unknown key answers with an empty text.
    wm_.manager->Answer("GetMessage", [](core::Params& p) {
      static const std::map<std::string, std::string> texts = {
          {"E000005", "日期格式错误!"},
          {"E100002", "月份格式错误!"},
          {"E100187", "时间格式错误!"},
          {"E000001", "[%s]输入的资料不存在!"},
          {"W000004", "[%s]输入的资料不存在, 是否继续?"}};
      auto it = texts.find(core::VarToStr(p[0]) + core::VarToStr(p[1]));
      return Variant(it == texts.end() ? "" : it->second);
    });
    brokers_->WorkManager = Variant(core::DispatchPtr(wm_.manager));
    ASSERT_TRUE(brokers_->CreateComObjects());
    dm_ = vcl::Create<TdmRadical>(owner_);
    dm_->Brokers = brokers_;
    dm_->DateSeparator = "/";
    data_ = new vcl::TwwClientDataSet(dm_);
    data_->SetName("cdsLines");
    auto& defs = data_->FieldDefs();
    const std::pair<const char*, int> texts[] = {
        {"DATE_S", 8},    {"MD", 4},       {"YM", 6},       {"YR", 4},         {"DY", 2},
        {"MO", 2},        {"TM", 4},       {"CODE", 10},    {"NAME", 20},      {"CUR", 4},
        {"TAX", 1},       {"COMPANY", 10}, {"CREATOR", 10}, {"USR_GROUP", 10}, {"CREATE_DATE", 8},
        {"MODIFIER", 10}, {"MODI_DATE", 8}};
    // Sizes match the fixed stored forms: 8 for YYYYMMDD, 6 for YYYYMM, 4 for MMDD and HHMM, 2 for
    // a day or month.
    for (const auto& [name, size] : texts) defs.Add(name, db::TFieldType::String, size);
    defs.Add("DATE_T", db::TFieldType::DateTime);
    defs.Add("DUR", db::TFieldType::Integer);
    defs.Add("PCT", db::TFieldType::Float);
    defs.Add("QTY", db::TFieldType::Float);
    defs.Add("FLAG", db::TFieldType::Float);
    // The fields are created from the definitions, so every definition has to be added before this
    // call and every Bind has to come after it.
    data_->CreateDataSet();
    // The third argument of Bind adds the family's validator, the fourth its get-text handler.
    // DATE_T has no validator, so a date it can't use ends as null without a message. DY and MO
    // have no get-text handler and show their stored text.
    Bind("DATE_S", "DateField", true);
    Bind("DATE_T", "DateField", false);
    Bind("MD", "MDField", true);
    Bind("YM", "YMField", true);
    Bind("YR", "YearField", false);
    Bind("DY", "DayField", true, false);
    Bind("MO", "MonthField", true, false);
    Bind("TM", "TimeField", true);
    // Without a validator here, the refusals of durations in the tests below come from the
    // set-text handler itself.
    Bind("DUR", "SecondFld", false);
    Bind("PCT", "PercentField", false);
    // Leaves the dataset in insert state: fields can be assigned and the validators run. Tests
    // that need browsing call Post first.
    data_->Append();
  }
  // Freeing the form frees the brokers, the module and the dataset with it. The clock is not part
  // of the fixture, so a date set by one test would carry over into the next if it were not reset
  // here.
  void TearDown() override {
    owner_->Free();
    core::SetClock({});
  }

  // Binds a field's events to the published handlers of one family.
  void Bind(const char* field, const std::string& family, bool validate, bool getText = true) {
    db::TField* f = Field(field);
    // The handler is looked up by its published name, made of family and event: "DateField" gives
    // DateFieldGetText. A failed ASSERT here leaves Bind only; the failure is recorded but the
    // caller runs on.
    if (getText) ASSERT_TRUE(dm_->BindEvent(f, "OnGetText", family + "GetText"));
    ASSERT_TRUE(dm_->BindEvent(f, "OnSetText", family + "SetText"));
    if (validate) ASSERT_TRUE(dm_->BindEvent(f, "OnValidate", family + "Validate"));
  }
  db::TField* Field(const char* name) { return data_->FieldByName(name); }

  // Types the text into the field as a grid cell does: set-text, which assigns and
  // validates. An entry the test expects to be refused gets its message answered with OK;
  // a refused entry raises the silent abort. True when the entry was taken.
  bool Type(const char* field, const std::string& text, bool expectRefusal = false) {
    // The answer must be queued before SetText, because the message is shown and answered inside
    // that call.
    if (expectRefusal) dialogs_->AnswerMessage(vcl::mrOk);
    bool taken = true;
    // Only the silent abort counts as a refusal. Any other exception, such as a conversion error,
    // passes through to the test.
    try {
      Field(field)->SetText(text);
    } catch (const core::EAbort&) {
      taken = false;
    }
    // An answer still queued means the expected message never came. This catches an entry that was
    // refused silently as well as one that was wrongly taken.
    EXPECT_EQ(dialogs_->PendingAnswers(), 0u) << text << " was taken without a message";
    return taken;
  }
  // Gives an empty text when nothing was shown yet, since back() on an empty list is undefined.
  std::string LastMessage() const {
    return dialogs_->Shown().empty() ? "" : dialogs_->Shown().back().text;
  }
  // The handlers and edit masks read both settings when they are called, so a test can switch the
  // type between rows without binding again.
  void SetType(int type, const std::string& separator) {
    dm_->DateType = type;
    dm_->DateSeparator = separator;
  }

  // Members are destroyed in reverse order, so the application outlives the rest. The raw pointers
  // below don't own anything: the form deletes the brokers, module and dataset in TearDown.
  vcl::TApplication app_;
  vcl::testing::TScriptedDialogs* dialogs_ = nullptr;
  vcl::TForm* owner_ = nullptr;
  TBrokers* brokers_ = nullptr;
  TdmRadical* dm_ = nullptr;
  vcl::TwwClientDataSet* data_ = nullptr;
  testsupport::FakeWorkManager wm_;
};

// Checks the get-text handler on a string field and a date-time field with one table, since both
// must show the same date alike. Texts that are not dates, such as 20240230 or a seven-digit one,
// show as empty rather than raw.
TEST_F(FieldFormatsTest, StoredDatesShowInEveryTypeAndSeparator) {
  struct Case {
    // Type 1 is year/month/day, 2 month/day/year, 3 day/month/year. Types 4 and 5 count years from
    // 1911, so 2024 shows as 113 and 1990 as 79; type 5 pads the year to three digits, giving 079.
    // Type 0 shows nothing.
    int type;
    // Only the first character is used for display: "--" still gives 2024-01-31. An empty
    // separator joins the parts without a gap.
    const char* separator;
    const char* stored;
    const char* shown;
  } cases[] = {
      {1, "/", "20240131", "2024/01/31"},
      {2, "/", "20240131", "01/31/2024"},
      {3, "/", "20240131", "31/01/2024"},
      {4, "/", "20240131", "113/01/31"},
      {5, "/", "20240131", "113/01/31"},
      {0, "/", "20240131", ""},
      {4, "/", "19900615", "79/06/15"},
      {5, "/", "19900615", "079/06/15"},
      {1, "-", "20240131", "2024-01-31"},
      {3, ".", "20240131", "31.01.2024"},
      {1, "", "20240131", "20240131"},
      {1, "--", "20240131", "2024-01-31"},
      {1, "/", "20240230", ""},
      {1, "/", "2024013", ""},
      {1, "/", "", ""},
      {1, "/", "00000000", ""},
  };
  // With the validator in place, rows such as 20240230 would be refused with a message before
  // their display could be checked.
  Field("DATE_S")->OnValidate.Clear();  // the values are loaded, not typed
  for (const Case& c : cases) {
    SetType(c.type, c.separator);
    Field("DATE_S")->SetAsString(c.stored);
    EXPECT_EQ(Field("DATE_S")->DisplayText(), c.shown) << c.type << " " << c.stored;
    // A text that is not a date converts to the value 0. Such rows have no date-time counterpart
    // and end here.
    core::TDateTime date = DateFromYMD(c.stored);
    if (date.value == 0) continue;
    Field("DATE_T")->SetAsDateTime(date);
    EXPECT_EQ(Field("DATE_T")->DisplayText(), c.shown) << c.type << " " << c.stored;
  }
  // A null date-time must show as empty, not as the date that the value 0 stands for.
  Field("DATE_T")->Clear();
  EXPECT_EQ(Field("DATE_T")->DisplayText(), "");
}

// Runs each typed text through both date fields. The string field stores YYYYMMDD and has a
// validator; the date-time field has none, so the same bad month that is refused in one becomes
// null in the other.
TEST_F(FieldFormatsTest, TypedDatesAreStoredInTheirFixedForm) {
  struct Case {
    // The type decides the order in which the parts are read. Under type 5, "113/1/31" becomes 113
    // + 1911 = 2024 with the month padded to 01. Type 0, which displays nothing, still reads
    // year/month/day.
    int type;
    const char* separator;
    // Blanks around the parts are dropped, so " 2024 - 1 - 5 " is 20240105, and an untouched mask
    // with only separators counts as empty. A part that is no number, as in "2024/x/01", empties
    // the date without a refusal, while month 13 is refused.
    const char* typed;
    const char* stored;    // in the string date field; "" for an empty date
    const char* dateTime;  // the date-time field: "YYYYMMDD", or "" for null
    bool refused = false;  // the string date field refuses it (and keeps its old value)
  } cases[] = {
      {1, "/", "2024/01/31", "20240131", "20240131"},
      {2, "/", "01/31/2024", "20240131", "20240131"},
      {3, "/", "31/01/2024", "20240131", "20240131"},
      {4, "/", "113/01/31", "20240131", "20240131"},
      {5, "/", "113/1/31", "20240131", "20240131"},
      {0, "/", "2024/01/31", "20240131", "20240131"},
      {1, "-", " 2024 - 1 - 5 ", "20240105", "20240105"},
      {1, "", "20240131", "20240131", ""},
      {1, "/", "", "", ""},
      {1, "/", "    /  /  ", "", ""},
      {1, "/", "2024/13/01", "", "", true},  // no date as a date-time either
      {1, "/", "2024/x/01", "", ""},
  };
  for (const Case& c : cases) {
    SetType(c.type, c.separator);
    // This starting value differs from every expected result, so the next checks can tell a kept
    // old value from a newly stored one.
    Field("DATE_S")->SetAsString("19991231");
    EXPECT_EQ(Type("DATE_S", c.typed, c.refused), !c.refused) << c.typed;
    EXPECT_EQ(Field("DATE_S")->AsString(), c.refused ? "19991231" : c.stored) << c.typed;
    // No refusal is expected here even for the rows refused above, because DATE_T has no
    // validator. The outcome is read from the field instead of the return value.
    Type("DATE_T", c.typed);
    // Maps null to an empty text so that one expected column covers both a date and no date.
    std::string stored = Field("DATE_T")->IsNull()
                             ? ""
                             : core::FormatDateTime("yyyymmdd", Field("DATE_T")->AsDateTime());
    EXPECT_EQ(stored, c.dateTime) << c.typed;
  }
}

// February 2024 has 29 days, so day 30 runs on to 1 March in the date-time field. The string field
// keeps the typed parts as 20240230, which its validator then refuses.
TEST_F(FieldFormatsTest, ADayPastTheMonthRunsOnInADateButIsRefusedInAText) {
  SetType(1, "/");
  ASSERT_TRUE(Type("DATE_T", "2024/02/30"));
  EXPECT_EQ(core::FormatDateTime("yyyymmdd", Field("DATE_T")->AsDateTime()), "20240301");

  Field("DATE_S")->SetAsString("20240115");
  EXPECT_FALSE(Type("DATE_S", "2024/02/30", true));
  // The shown message ends in a space that the scripted text does not have, so expected message
  // texts throughout these tests carry it.
  EXPECT_EQ(LastMessage(), "日期格式错误! ");
  EXPECT_EQ(dialogs_->Shown().back().type, vcl::TMsgDlgType::mtError);
  EXPECT_EQ(Field("DATE_S")->AsString(), "20240115");  // the old value stays
}

// Calls the validator directly on the same bad value in both states: in browse state it returns
// quietly, after Edit it shows the message and aborts.
TEST_F(FieldFormatsTest, ValidateRunsOnlyWhileEditing) {
  // Without this the bad date could not be stored, because the record is still in insert state and
  // the assignment would be validated.
  Field("DATE_S")->OnValidate.Clear();
  Field("DATE_S")->SetAsString("20240230");
  data_->Post();
  // Browsing: a stored value is not checked.
  EXPECT_NO_THROW(dm_->DateFieldValidate(Field("DATE_S")));
  EXPECT_TRUE(dialogs_->Shown().empty());
  data_->Edit();
  // The answer is queued only now, after the browsing check, where no message may appear.
  dialogs_->AnswerMessage(vcl::mrOk);
  EXPECT_THROW(dm_->DateFieldValidate(Field("DATE_S")), core::EAbort);
  EXPECT_EQ(dialogs_->MessageTexts(), std::vector<std::string>{"日期格式错误! "});
}

// A mask has three parts split by semicolons: the pattern, 1 to keep the literals in the text, and
// the blank character. Because literals are kept, the set-text handlers receive separators even
// from an untouched mask, such as "    /  /  ".
TEST_F(FieldFormatsTest, EditMasksFollowTheDateTypeAndSeparator) {
  struct Case {
    // The type sets both order and year width: four digits for 1 to 3, two for 4 and three for 5.
    // Type 0 has no year digits, so its date mask starts with the separator and its year mask has
    // an empty pattern.
    int type;
    // Masks take the separator whole, so "--" appears doubled between the parts, unlike the
    // displayed dates, which use its first character.
    const char* separator;
    const char* date;
    const char* yearMonth;
    const char* year;
  } cases[] = {
      {0, "/", "/99/99;1; ", "/99;1; ", ";1; "},
      {1, "/", "9999/99/99;1; ", "9999/99;1; ", "9999;1; "},
      {2, "/", "99/99/9999;1; ", "99/9999;1; ", "9999;1; "},
      {3, "-", "99-99-9999;1; ", "99-9999;1; ", "9999;1; "},
      {4, ".", "99.99.99;1; ", "99.99;1; ", "99;1; "},
      {5, "/", "999/99/99;1; ", "999/99;1; ", "999;1; "},
      {1, "--", "9999--99--99;1; ", "9999--99;1; ", "9999;1; "},
  };
  for (const Case& c : cases) {
    SetType(c.type, c.separator);
    EXPECT_EQ(dm_->DateFieldEditMask(), c.date) << c.type;
    EXPECT_EQ(dm_->YMFieldEditMask(), c.yearMonth) << c.type;
    EXPECT_EQ(dm_->YearFieldEditMask(), c.year) << c.type;
    // The month-day mask has two digits on either side whatever the type, so only the separator
    // changes it.
    EXPECT_EQ(dm_->MDFieldEditMask(), "99" + std::string(c.separator) + "99;1; ");
  }
  // These masks depend on neither setting. The last row left the separator at "--", yet times and
  // durations keep their colons.
  EXPECT_EQ(dm_->DayFieldEditMask(), "99;1; ");
  EXPECT_EQ(dm_->MonthFieldEditMask(), "99;1; ");
  EXPECT_EQ(dm_->TimeFieldEditMask(), "99:99;1; ");
  EXPECT_EQ(dm_->SecondFieldEditMask(), "9999:99:99;1; ");
  EXPECT_EQ(dm_->PercentFieldEditMask(), "###.##%;1; ");
  EXPECT_EQ(dm_->NumberFieldDisplayFormat(), "#,##0.#######");
  EXPECT_EQ(dm_->NumberFieldEditFormat(), "##0.#######");
}

// A month and day alone don't say whether 29 February exists, so the validator takes the year from
// the clock: 02/29 is refused in 2023 and accepted in 2024.
TEST_F(FieldFormatsTest, MonthDaysAreCheckedInTheCurrentYear) {
  struct Case {
    int type;
    // Type 3 reads the day first, so "28/02" is stored as 0228. Types 1 and 2 both read the month
    // first.
    const char* typed;
    bool accepted;
    const char* stored;
    const char* shown;
  } cases[] = {
      {1, "02/28", true, "0228", "02/28"}, {3, "28/02", true, "0228", "28/02"},
      {1, "  /  ", true, "", ""},          {1, "02/29", false, "", ""},  // 2023 is no leap year
      {1, "13/01", false, "", ""},         {2, "12/31", true, "1231", "12/31"},
  };
  // Fixes the current year; with the real clock the result for 02/29 would change from year to
  // year.
  core::SetClock([] { return core::EncodeDate(2023, 6, 1); });
  for (const Case& c : cases) {
    SetType(c.type, "/");
    // Starts each row empty, so a refused entry, which keeps the old value, leaves an empty field.
    Field("MD")->SetAsString("");
    EXPECT_EQ(Type("MD", c.typed, !c.accepted), c.accepted) << c.typed;
    EXPECT_EQ(Field("MD")->AsString(), c.stored) << c.typed;
    EXPECT_EQ(Field("MD")->DisplayText(), c.shown) << c.typed;
  }
  core::SetClock([] { return core::EncodeDate(2024, 6, 1); });
  SetType(1, "/");
  EXPECT_TRUE(Type("MD", "02/29"));
  EXPECT_EQ(Field("MD")->AsString(), "0229");
}

// The stored form is YYYYMM for every type. Types 4 and 5 add 1911 to the typed year, so "99/03"
// is stored as 201003; shown again, type 5 pads it to 099/03 and type 4 gives 99/03.
TEST_F(FieldFormatsTest, YearMonthsInEveryType) {
  struct Case {
    int type;
    const char* typed;
    bool accepted;
    const char* stored;
    const char* shown;
  } cases[] = {
      {1, "2024/03", true, "202403", "2024/03"},
      {2, "03/2024", true, "202403", "03/2024"},
      {3, "3/2024", true, "202403", "03/2024"},
      {4, "113/03", true, "202403", "113/03"},
      {5, "99/03", true, "201003", "099/03"},
      {4, "99/03", true, "201003", "99/03"},
      {1, "2024/13", false, "", ""},
      {1, "    /  ", true, "", ""},
      {1, "2024/00", false, "", ""},  // "00" passes as text, then fails as a month
  };
  for (const Case& c : cases) {
    SetType(c.type, "/");
    Field("YM")->SetAsString("");
    // Refusal comes with the month message even though the text holds a year too.
    EXPECT_EQ(Type("YM", c.typed, !c.accepted), c.accepted) << c.typed;
    if (!c.accepted) EXPECT_EQ(LastMessage(), "月份格式错误! ");
    EXPECT_EQ(Field("YM")->AsString(), c.stored) << c.typed;
    EXPECT_EQ(Field("YM")->DisplayText(), c.shown) << c.typed;
  }
}

// Years have no validator, so each entry is taken; days and months are checked and can be refused.
TEST_F(FieldFormatsTest, YearsDaysAndMonths) {
  struct YearCase {
    int type;
    // A text that is no number counts as year 0. Types 1 to 3 store that as 0000, while type 4
    // adds 1911 and stores 1911, which shows as 0 again. Type 5 turns 79 into 1990 and shows 079.
    // Type 0 stores nothing.
    const char* typed;
    const char* stored;
    const char* shown;
  } years[] = {
      {1, "2024", "2024", "2024"}, {2, "", "0000", "0000"},    {3, "99", "0099", "0099"},
      {4, "113", "2024", "113"},   {5, "79", "1990", "079"},   {4, "", "1911", "0"},
      {0, "2024", "", ""},         {1, "abc", "0000", "0000"},
  };
  for (const YearCase& c : years) {
    SetType(c.type, "/");
    ASSERT_TRUE(Type("YR", c.typed));
    EXPECT_EQ(Field("YR")->AsString(), c.stored) << c.type << " " << c.typed;
    EXPECT_EQ(Field("YR")->DisplayText(), c.shown) << c.type << " " << c.typed;
  }

  // Single digits are padded, so "7" is stored as 07. A blank entry is accepted as empty, but a
  // typed 0 is refused like 32 or month 13: the ranges are 1 to 31 and 1 to 12.
  struct PartCase {
    const char* field;
    const char* typed;
    bool accepted;
    const char* stored;
    const char* message;
  } parts[] = {
      {"DY", "7", true, "07", ""},
      {"DY", "31", true, "31", ""},
      {"DY", "32", false, "", "日期格式错误! "},
      {"DY", "0", false, "", "日期格式错误! "},
      {"DY", "  ", true, "", ""},
      {"MO", "12", true, "12", ""},
      {"MO", "13", false, "", "月份格式错误! "},
      {"MO", "", true, "", ""},
  };
  for (const PartCase& c : parts) {
    Field(c.field)->SetAsString("");
    EXPECT_EQ(Type(c.field, c.typed, !c.accepted), c.accepted) << c.field << " " << c.typed;
    EXPECT_EQ(Field(c.field)->AsString(), c.stored) << c.field << " " << c.typed;
    // Days report the date message and months the month message, which is why the expected text is
    // part of the row.
    if (!c.accepted) EXPECT_EQ(LastMessage(), c.message);
  }
  // A day that is not a number is the platform's conversion error.
  EXPECT_THROW(Field("DY")->SetText("x"), core::EConvertError);
}

// Times of day are stored as HHMM text and durations as a number of seconds. Both use the same
// message when refused.
TEST_F(FieldFormatsTest, TimesAndDurations) {
  struct TimeCase {
    // Each part is padded, so "7:5" becomes 0705. Hours end at 23 and minutes at 59. Letters count
    // as zero, so "ab:cd" is stored as 0000, while a blank mask stays empty instead of becoming
    // midnight.
    const char* typed;
    bool accepted;
    const char* stored;
    const char* shown;
  } times[] = {
      {"23:59", true, "2359", "23:59"}, {"7:5", true, "0705", "07:05"},
      {"  :  ", true, "", ""},          {"24:00", false, "", ""},
      {"12:60", false, "", ""},         {"ab:cd", true, "0000", "00:00"},
  };
  for (const TimeCase& c : times) {
    Field("TM")->SetAsString("");
    EXPECT_EQ(Type("TM", c.typed, !c.accepted), c.accepted) << c.typed;
    if (!c.accepted) EXPECT_EQ(LastMessage(), "时间格式错误! ");
    EXPECT_EQ(Field("TM")->AsString(), c.stored) << c.typed;
    EXPECT_EQ(Field("TM")->DisplayText(), c.shown) << c.typed;
  }

  struct DurationCase {
    // Hours may exceed a day but not four digits: 100:00:00 is 360000 seconds and 10000:00:00 is
    // refused. Minutes and seconds must stay below 60. A blank mask gives 0 here, not an empty
    // value.
    const char* typed;
    bool accepted;
    int64_t seconds;
    const char* shown;
  } durations[] = {
      {"12:30:45", true, 12 * 3600 + 30 * 60 + 45, "0012:30:45"},
      {"0", true, 0, "0000:00:00"},
      {"    :  :  ", true, 0, "0000:00:00"},
      {"100:00:00", true, 360000, "0100:00:00"},
      {"12:75:00", false, 99, "0000:01:39"},
      {"1:00:60", false, 99, "0000:01:39"},
      {"10000:00:00", false, 99, "0000:01:39"},
  };
  for (const DurationCase& c : durations) {
    // 99 seconds shows as 0000:01:39, so a refused row proves that both the stored and the shown
    // value stayed as they were.
    Field("DUR")->SetAsInteger(99);
    EXPECT_EQ(Type("DUR", c.typed, !c.accepted), c.accepted) << c.typed;
    if (!c.accepted) EXPECT_EQ(LastMessage(), "时间格式错误! ");
    EXPECT_EQ(Field("DUR")->AsLargeInt(), c.seconds) << c.typed;
    EXPECT_EQ(Field("DUR")->DisplayText(), c.shown) << c.typed;
  }
  // Null shows as empty, which keeps it apart from a stored 0, shown as 0000:00:00.
  Field("DUR")->Clear();
  EXPECT_EQ(Field("DUR")->DisplayText(), "");
}

// The field stores the fraction and shows it times 100 with two decimals: "12.50%" is stored as
// 0.125. The percent sign is optional, so "5" gives 0.05, blanks are ignored, and a text without a
// number counts as 0.
TEST_F(FieldFormatsTest, Percentages) {
  struct Case {
    const char* typed;
    double stored;
    const char* shown;
  } cases[] = {
      {"12.50%", 0.125, "12.50%"}, {" 12.50%", 0.125, "12.50%"}, {"100.  %", 1, "100.00%"},
      {"   .  %", 0, "0.00%"},     {"abc", 0, "0.00%"},          {"7%", 0.07, "7.00%"},
      {"5", 0.05, "5.00%"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Type("PCT", c.typed));
    // Compares with a tolerance of a few units in the last place, since values such as 0.07 have
    // no exact binary form.
    EXPECT_DOUBLE_EQ(Field("PCT")->AsFloat(), c.stored) << c.typed;
    EXPECT_EQ(Field("PCT")->DisplayText(), c.shown) << c.typed;
  }
}

// ---- Code entry and code checks -------------------------------------------------------------

class CodeEntryTest : public FieldFormatsTest {
 protected:
  // The handler reads lookupAnswer when it is called, so a test can change the answer between
  // lookups. Left unset, it stands for a window closed with nothing chosen.
  void SetUp() override {
    FieldFormatsTest::SetUp();
    wm_.lookup->Answer("F2GetData", [this](core::Params&) { return lookupAnswer; });
  }
  // The array the lookup window was called with last.
  Variant LastLookup() const {
    // The lookup gets a single array argument. An empty Variant is returned if no call was
    // recorded, so IsArray on the result tells whether the window was asked.
    auto calls = wm_.lookup->CallsOf("F2GetData");
    return calls.empty() ? Variant() : calls.back().args[0];
  }
  // An array of rows, each an array of columns. The first column of the first row is the code that
  // the handlers store.
  Variant lookupAnswer;
};

// For each of these handlers the setting "1" stores the typed code as it is, and the other values
// listed open the lookup. The value also picks the kind: for customers "2" asks with 62 and "0"
// with 61.
TEST_F(CodeEntryTest, TheSystemValueChoosesBetweenTypedCodeAndLookup) {
  struct Case {
    const char* handler;
    const char* setting;
    bool asksLookup;
    const char* table;
    const char* kind;
  } cases[] = {
      {"cost", "1", false, "", ""},           {"cost", "2", true, "ACTMA", "67"},
      {"cost", "", true, "ACTMA", "66"},      {"customer", "1", false, "", ""},
      {"customer", "2", true, "COPMA", "62"}, {"customer", "0", true, "COPMA", "61"},
      {"provider", "1", false, "", ""},       {"provider", "2", true, "PURMA", "62"},
      {"provider", "3", true, "PURMA", "61"}, {"barcode", "1", false, "", ""},
      {"barcode", "2", true, "INVMB", "64"},  {"barcode", "3", true, "INVMB", "63"},
  };
  lookupAnswer = core::VarArrayOf({core::VarArrayOf({"S001", "供应商一"})});
  for (const Case& c : cases) {
    std::string handler = c.handler;
    // Each handler reads a system value of its own; setting the wrong one would leave the handler
    // on its previous choice.
    std::string setting = handler == "cost"       ? "SYS056"
                          : handler == "customer" ? "SYS054"
                          : handler == "provider" ? "SYS055"
                                                  : "SYS053";
    brokers_->SetSysValue(setting, c.setting);
    // Forgets the calls of earlier rows, otherwise a row that must not ask would still find an old
    // lookup.
    wm_.lookup->ClearCalls();
    db::TField* code = Field("CODE");
    code->SetAsString("");
    if (handler == "cost") dm_->CostFieldSetText(code, "s0", "", "", Variant());
    if (handler == "customer") dm_->CustomerFieldSetText(code, "s0");
    // The kind passed here is "61", but the setting "2" still makes the handler ask with "62".
    if (handler == "provider") dm_->ProviderFieldSetText(code, "s0", "61");
    if (handler == "barcode") dm_->BarCodeFieldSetText(code, "s0", "", "", Variant());
    Variant call = LastLookup();
    ASSERT_EQ(call.IsArray(), c.asksLookup) << handler << " " << c.setting;
    EXPECT_EQ(code->AsString(), c.asksLookup ? "S001" : "s0") << handler << " " << c.setting;
    // Without a lookup there is no argument array to look into, so the checks below apply only to
    // rows that ask.
    if (!c.asksLookup) continue;
    EXPECT_EQ(call[0].AsString(), c.table);
    EXPECT_EQ(call[1].AsString(), c.kind);
    EXPECT_EQ(call[2][0].AsString(), "s0");  // the typed text is the key
    EXPECT_EQ(call[3].AsBoolean(), false);
    EXPECT_EQ(call[9].AsBoolean(), true);
  }
}

// Covers what the handler sends as keys and what it stores when no row comes back. lookupAnswer
// stays unset throughout, so each lookup here ends with nothing chosen.
TEST_F(CodeEntryTest, LookupKeysNothingChosenAndEmptyText) {
  // Any value that opens the lookup would do; "1" would store the typed text without asking.
  brokers_->SetSysValue("SYS056", "0");
  db::TField* code = Field("CODE");
  // Given keys replace the typed text; nothing chosen stores the typed text.
  dm_->CostFieldSetText(code, "C1", "CMSMB", "01", core::VarArrayOf({"K1", "K2"}));
  // A table given by the caller replaces the default ACTMA, just as the given keys replace the
  // typed text.
  EXPECT_EQ(LastLookup()[0].AsString(), "CMSMB");
  EXPECT_EQ(LastLookup()[2][1].AsString(), "K2");
  EXPECT_EQ(code->AsString(), "C1");
  // A blank parameter text counts as none.
  dm_->CostFieldSetText(code, "C2", "", "", "");
  EXPECT_EQ(LastLookup()[2][0].AsString(), "C2");
  // An empty text stores '' without asking.
  wm_.lookup->ClearCalls();
  dm_->CostFieldSetText(code, "", "", "", Variant());
  EXPECT_EQ(code->AsString(), "");
  EXPECT_EQ(wm_.lookup->CountOf("F2GetData"), 0u);
}

// An unhandled setting such as "5" does nothing at all: the typed text is dropped, the old code
// stays and no window opens. The second half keeps that setting, so the lookup there is due to the
// bar-code kind alone.
TEST_F(CodeEntryTest, BarCodesOutsideTheSettingsLeaveTheFieldAndKindTwoAsksItemBarCodes) {
  db::TField* code = Field("CODE");
  code->SetAsString("OLD");
  brokers_->SetSysValue("SYS053", "5");
  dm_->BarCodeFieldSetText(code, "4711", "", "", Variant());
  EXPECT_EQ(code->AsString(), "OLD");
  EXPECT_EQ(wm_.lookup->CountOf("F2GetData"), 0u);

  // With the bar-code kind "2" the item bar codes come first.
  Field("TAX")->SetAsString("2");
  // The module reads the kind from whichever field is linked here; TAX merely serves as a field
  // holding "2".
  dm_->BarCodeKindField = Field("TAX");
  lookupAnswer = core::VarArrayOf({core::VarArrayOf({"ITEM-9"})});
  dm_->BarCodeFieldSetText(code, "4711", "", "", Variant());
  EXPECT_EQ(code->AsString(), "ITEM-9");
  EXPECT_EQ(LastLookup()[0].AsString(), "INVMH");
  EXPECT_EQ(LastLookup()[1].AsString(), "01");
  // Removes the link to the field before the dataset and the module are freed.
  dm_->BarCodeKindField = nullptr;
}

// Adds a validator that knows one supplier, S001, so a test picks a hit or a miss just by the code
// it stores in CODE. The checks hand back the found row, from which dependent fields are filled.
class CodeCheckTest : public FieldFormatsTest {
 protected:
  void SetUp() override {
    FieldFormatsTest::SetUp();
    // Suppliers: S001 is known with its short name, currency and tax type.
    wm_.validator->Answer("CheckValue", [](core::Params& p) {
      // Argument 3 is the key array and argument 4 receives the found row. Only the first key is
      // looked at, taken by its lower bound, and a miss leaves the row argument untouched.
      std::string key = core::VarToStr(p[3][p[3].LowBound()]);
      if (key != "S001") return Variant(false);
      p[4] = core::VarArrayOf({"供应商一", "NTD", "1"});
      return Variant(true);
    });
    // The label takes the place of %s in the messages, so the expected texts begin with it in
    // brackets.
    Field("CODE")->SetDisplayLabel("供应商");
    // Empties the record of calls only; the answer set above stays in force.
    wm_.validator->ClearCalls();  // the program row read at start
  }
  size_t ValidatorCalls() const { return wm_.validator->CountOf("CheckValue"); }
};

// On a miss, "E" shows an error and aborts, "W" asks and aborts only on Cancel, and "N" just
// returns false. Callers must therefore expect either an exception or a false result, depending on
// the severity.
TEST_F(CodeCheckTest, SeveritiesDecideWhatAMissDoes) {
  db::TField* code = Field("CODE");
  Variant row;
  code->SetAsString("");
  // An empty code passes as correct and the validator is not even asked.
  EXPECT_TRUE(dm_->CheckCode(code, "PURMA", "E", row, Variant(), "01"));
  EXPECT_EQ(ValidatorCalls(), 0u);

  code->SetAsString("S001");
  EXPECT_TRUE(dm_->CheckCode(code, "PURMA", "E", row, Variant(), "01"));
  EXPECT_EQ(row[0].AsString(), "供应商一");

  code->SetAsString("S999");
  dialogs_->AnswerMessage(vcl::mrOk);
  EXPECT_THROW(dm_->CheckCode(code, "PURMA", "E", row, Variant(), "01"), core::EAbort);
  EXPECT_EQ(LastMessage(), "[供应商]输入的资料不存在! ");
  dialogs_->AnswerMessage(vcl::mrCancel);
  EXPECT_THROW(dm_->CheckCode(code, "PURMA", "W", row, Variant(), "01"), core::EAbort);
  EXPECT_EQ(LastMessage(), "[供应商]输入的资料不存在, 是否继续? ");
  // Going on after the warning does not make the code valid: the result is still false.
  dialogs_->AnswerMessage(vcl::mrOk);
  EXPECT_FALSE(dm_->CheckCode(code, "PURMA", "W", row, Variant(), "01"));
  // Remembers the number of messages so the two silent forms can be shown to add none.
  size_t shown = dialogs_->Shown().size();
  EXPECT_FALSE(dm_->CheckCode(code, "PURMA", "N", row, Variant(), "01"));
  EXPECT_FALSE(dm_->CheckCodeQuiet(code, "PURMA", row, Variant(), "01"));
  EXPECT_EQ(dialogs_->Shown().size(), shown);
}

// The validator must receive an array of keys whatever the caller passes. Nothing, null or a blank
// text means the field's own value, a single value becomes an array of one, and an array goes
// through in its order.
TEST_F(CodeCheckTest, ParameterFormsBecomeKeyArrays) {
  db::TField* code = Field("CODE");
  code->SetAsString("S001");
  Variant row;
  struct Case {
    Variant params;
    std::vector<std::string> keys;
  } cases[] = {
      {Variant(), {"S001"}},        {Variant::Null(), {"S001"}},
      {Variant("  "), {"S001"}},    {Variant("S002"), {"S002"}},
      {Variant(int32_t(7)), {"7"}}, {core::VarArrayOf({"A", "S001"}), {"A", "S001"}},
  };
  for (const Case& c : cases) {
    // Each row must cause exactly one call, so the earlier ones are cleared first.
    wm_.validator->ClearCalls();
    dm_->CheckCode(code, "PURMA", "N", row, c.params, "01");
    ASSERT_EQ(ValidatorCalls(), 1u);
    const Variant keys = wm_.validator->LastCall("CheckValue").args[3];
    ASSERT_TRUE(keys.IsArray());
    std::vector<std::string> sent;
    // Reads from bound to bound instead of assuming that the array starts at 0.
    for (int i = keys.LowBound(); i <= keys.HighBound(); ++i) sent.push_back(keys[i].AsString());
    EXPECT_EQ(sent, c.keys);
    EXPECT_EQ(wm_.validator->LastCall("CheckValue").args[0].AsString(), "PURMA");
    EXPECT_EQ(wm_.validator->LastCall("CheckValue").args[1].AsString(), "01");
  }
}

// Names in the list match row columns by position. With the row 供应商一, NTD, 1 the list "NAME,,TAX"
// skips NTD, so TAX still gets "1" from the third column.
TEST_F(CodeCheckTest, FillListsWithEmptyPositionsAndClearingForAnEmptyCode) {
  db::TField* code = Field("CODE");
  code->SetAsString("S001");
  // The fill has to get past the flag and put it back afterwards, which is checked once CUR has
  // received NTD.
  Field("CUR")->SetReadOnly(true);  // filled past its read-only flag
  EXPECT_TRUE(dm_->CheckFieldAndFill(code, "PURMA", "E", "NAME,,TAX", "01"));
  EXPECT_EQ(Field("NAME")->AsString(), "供应商一");
  EXPECT_EQ(Field("CUR")->AsString(), "");
  EXPECT_EQ(Field("TAX")->AsString(), "1");
  // A name the dataset does not have is passed over, and the fields before it are filled all the
  // same.
  EXPECT_TRUE(dm_->CheckFieldAndFill(code, "PURMA", "E", "NAME,CUR,NOSUCH", "01"));
  EXPECT_EQ(Field("CUR")->AsString(), "NTD");
  EXPECT_TRUE(Field("CUR")->ReadOnly());

  // An empty code counts as correct but clears the dependent fields, so that no name or currency
  // of the previous supplier stays behind.
  code->SetAsString("");
  EXPECT_TRUE(dm_->CheckFieldAndFill(code, "PURMA", "E", "NAME,CUR,TAX", "01"));
  EXPECT_EQ(Field("NAME")->AsString(), "");
  EXPECT_EQ(Field("CUR")->AsString(), "");
  EXPECT_EQ(Field("TAX")->AsString(), "");
}

// The row has three columns and the list more positions. The error comes before any field is
// written, so even NAME and TAX, which have matching columns, stay empty.
TEST_F(CodeCheckTest, AFillListLongerThanTheRowFillsNothing) {
  db::TField* code = Field("CODE");
  code->SetAsString("S001");
  EXPECT_THROW(dm_->CheckFieldAndFill(code, "PURMA", "E", "NAME,CUR,TAX,,", "01"),
               core::EVariantBadIndexError);
  EXPECT_EQ(Field("NAME")->AsString(), "");
  EXPECT_EQ(Field("TAX")->AsString(), "");
}

// Post puts the dataset in browse state, where fields can't be assigned. The check itself still
// runs and reports the code as known.
TEST_F(CodeCheckTest, OutsideEditingTheCheckFillsNothing) {
  Field("CODE")->SetAsString("S001");
  data_->Post();
  EXPECT_TRUE(dm_->CheckFieldAndFill(Field("CODE"), "PURMA", "E", "NAME", "01"));
  EXPECT_EQ(Field("NAME")->AsString(), "");
}

// Element 0 holds the number of columns and the row follows from element 1. Three columns make
// four elements, so the tax type, third in the row, is at index 3. A miss gives a single element
// holding 0.
TEST_F(CodeCheckTest, TheRowCheckPutsTheColumnCountFirst) {
  db::TField* code = Field("CODE");
  Variant result;
  code->SetAsString("S001");
  EXPECT_TRUE(dm_->CheckCodeRow(code, "PURMA", result, Variant(), "01"));
  ASSERT_EQ(result.ElementCount(), 4);
  EXPECT_EQ(result[0].AsInteger(), 3);
  EXPECT_EQ(result[1].AsString(), "供应商一");
  EXPECT_EQ(result[3].AsString(), "1");
  code->SetAsString("S999");
  EXPECT_FALSE(dm_->CheckCodeRow(code, "PURMA", result, Variant(), "01"));
  ASSERT_EQ(result.ElementCount(), 1);
  EXPECT_EQ(result[0].AsInteger(), 0);
}

// ---- Audit fields ---------------------------------------------------------------------------

TEST_F(FieldFormatsTest, AuditFieldsAreKnownByNameAndShownTogether) {
  // Names are matched without regard to case, and FLAG counts as an audit field too.
  for (const char* name :
       {"COMPANY", "creator", "Usr_Group", "CREATE_DATE", "MODIFIER", "MODI_DATE", "FLAG"})
    EXPECT_TRUE(TdmRadical::IsAuditField(name)) << name;
  EXPECT_FALSE(TdmRadical::IsAuditField("CODE"));
  // One flag drives both properties: false hides the fields and makes them writable, true shows
  // them and makes them read-only. Other fields such as CODE are not touched.
  TdmRadical::SetAuditFieldsState(data_, false);
  EXPECT_FALSE(Field("MODIFIER")->Visible());
  EXPECT_FALSE(Field("FLAG")->ReadOnly());
  EXPECT_TRUE(Field("CODE")->Visible());
  TdmRadical::SetAuditFieldsState(data_, true);
  EXPECT_TRUE(Field("MODIFIER")->Visible());
  EXPECT_TRUE(Field("FLAG")->ReadOnly());
}

// With "CHS" the labels stay at the field names; only "CHT" sets them.
TEST_F(FieldFormatsTest, ChineseLabelsOnlyForCHTWithDatesInTheCompanyForm) {
  dm_->SetAuditLabels(data_, "CHS");
  EXPECT_EQ(Field("CREATOR")->DisplayLabel(), "CREATOR");
  dm_->SetAuditLabels(data_, "CHT");
  EXPECT_EQ(Field("COMPANY")->DisplayLabel(), "公司编号");
  EXPECT_EQ(Field("CREATOR")->DisplayLabel(), "录入者");
  EXPECT_EQ(Field("USR_GROUP")->DisplayLabel(), "组编号");
  EXPECT_EQ(Field("CREATE_DATE")->DisplayLabel(), "录入日期");
  EXPECT_EQ(Field("MODIFIER")->DisplayLabel(), "更改者");
  EXPECT_EQ(Field("MODI_DATE")->DisplayLabel(), "更改日期");
  EXPECT_EQ(Field("FLAG")->DisplayLabel(), "标识");
  SetType(3, ".");
  // SetUp binds no handler to MODI_DATE, so the date form seen here comes from the one that
  // SetAuditLabels attached.
  Field("MODI_DATE")->SetAsString("20240131");
  EXPECT_EQ(Field("MODI_DATE")->DisplayText(), "31.01.2024");
}

// Null strings become empty texts and null numbers 0, while date-time fields stay null. The fill
// must not set off validators or messages, and has to write to read-only fields without losing
// their flag.
TEST_F(FieldFormatsTest, NullFieldsAreFilledWithoutTheirChecks) {
  Field("DATE_S")->Clear();
  Field("QTY")->Clear();
  data_->Post();  // the dataset now holds nulls
  // The nulls are posted first and the record is then reopened, because the fill needs a dataset
  // that can be edited.
  data_->Edit();
  // Read-only fields (names filled from lookups) are filled as well, and stay read-only.
  Field("QTY")->SetReadOnly(true);
  TdmRadical::FillNullFields(data_);
  EXPECT_TRUE(Field("QTY")->ReadOnly());
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_FALSE(Field("DATE_S")->IsNull());
  EXPECT_EQ(Field("DATE_S")->AsString(), "");
  EXPECT_FALSE(Field("QTY")->IsNull());
  EXPECT_EQ(Field("QTY")->AsFloat(), 0);
  EXPECT_EQ(Field("DUR")->AsInteger(), 0);
  EXPECT_TRUE(Field("DATE_T")->IsNull());  // dates stay null
}

// FLAG carries a change counter whose sign tells its state: negative means stamped but not yet
// saved, so stamping again changes nothing. From a saved value n the next stamp is -(n + 1), so 5
// gives -6, and 999 goes back to 0.
TEST_F(FieldFormatsTest, StampingCountsChangesUpToNineHundredNinetyNine) {
  // The stamps take their date from this property, so a fixed value makes the expected dates
  // independent of the day the test runs.
  dm_->Today = "20240131";
  // A new record: creator stamps and the counter -1; stamped again before saving: unchanged.
  dm_->StampAuditFields(data_);
  EXPECT_EQ(Field("COMPANY")->AsString(), "DEMO");
  EXPECT_EQ(Field("CREATOR")->AsString(), "planner");
  EXPECT_EQ(Field("USR_GROUP")->AsString(), "PLN");
  EXPECT_EQ(Field("CREATE_DATE")->AsString(), "20240131");
  EXPECT_EQ(Field("FLAG")->AsString(), "-1");
  dm_->StampAuditFields(data_);
  EXPECT_EQ(Field("FLAG")->AsString(), "-1");
  // A new record gets the creator's stamps only; the modifier is filled from the first later edit
  // on.
  EXPECT_EQ(Field("MODIFIER")->AsString(), "");
  data_->Post();

  // Saving makes the counter positive; each edit then stamps the next negative value.
  struct Step {
    int saved;
    const char* stamped;
  } steps[] = {{0, "-1"}, {1, "-2"}, {5, "-6"}, {998, "-999"}, {999, "0"}};
  for (const Step& s : steps) {
    data_->Edit();
    // Plays the part of the save, which turns the counter positive, so that the next stamp starts
    // from a known value.
    Field("FLAG")->SetAsInteger(s.saved);
    // Cleared so that each step proves the modifier was written again and not left from the step
    // before.
    Field("MODIFIER")->SetAsString("");
    dm_->StampAuditFields(data_);
    EXPECT_EQ(Field("FLAG")->AsString(), s.stamped) << s.saved;
    EXPECT_EQ(Field("MODIFIER")->AsString(), "planner");
    EXPECT_EQ(Field("MODI_DATE")->AsString(), "20240131");
    data_->Post();
  }
  // 999 wrapped to 0: the next edit before saving stamps again.
  data_->Edit();
  dm_->StampAuditFields(data_);
  EXPECT_EQ(Field("FLAG")->AsString(), "-1");
  data_->Post();
}

}  // namespace

namespace {

// A window whose converter shows Simplified texts in Traditional characters and stores them
// back in Simplified ones.
class TTraditionalWindow : public vcl::TForm, public TFormServices {
  ORM_CLASS_NO_PROPERTIES(TTraditionalWindow, vcl::TForm)
 public:
  using vcl::TForm::TForm;
  // Converts just this one word, which is enough to tell converted text from untouched text: 计划备注
  // becomes 計劃备注.
  Variant TextToDisplay(const Variant& value) const override {
    return core::StringReplaceAll(core::VarToStr(value), "计划", "計劃");
  }
  // Must be the exact inverse of TextToDisplay, or a text shown and stored again would change.
  Variant TextFromDisplay(const Variant& value) const override {
    return core::StringReplaceAll(core::VarToStr(value), "計劃", "计划");
  }
};

// The module is owned by the window and uses its converter. Labels are converted once by
// TranslateDataSetTexts; string fields get handlers that convert on display and back on entry, so
// the stored text stays Simplified.
TEST(InterfaceCodePageTexts, StringFieldsAndLabelsPassTheWindowsConverter) {
  vcl::TApplication app;
  vcl::testing::TScriptedDialogs::Install(app);
  auto* window = vcl::Create<TTraditionalWindow>(nullptr);
  auto* dm = vcl::Create<TdmRadical>(window);
  auto* lines = new vcl::TwwClientDataSet(dm);
  lines->FieldDefs().Add("TB030", db::TFieldType::String, 40);
  lines->FieldDefs().Add("TB003", db::TFieldType::String, 8);
  lines->FieldDefs().Add("TB022", db::TFieldType::Float);
  lines->CreateDataSet();
  lines->FieldByName("TB030")->SetDisplayLabel("计划备注");
  lines->FieldByName("TB022")->SetDisplayLabel("计划数量");
  // Bound before the translation, so that TB003 already has a get-text handler when the texts are
  // translated.
  ASSERT_TRUE(dm->BindEvent(lines->FieldByName("TB003"), "OnGetText", "DateFieldGetText"));
  auto* plain = new db::TClientDataSet(dm);  // not a grid-package dataset: left alone
  plain->FieldDefs().Add("NOTE", db::TFieldType::String, 40);
  plain->CreateDataSet();
  plain->FieldByName("NOTE")->SetDisplayLabel("计划");

  dm->TranslateDataSetTexts();
  // Controls must be enabled again after the translation, or bound grids would no longer follow
  // the dataset.
  EXPECT_FALSE(lines->ControlsDisabled());
  EXPECT_EQ(lines->FieldByName("TB030")->DisplayLabel(), "計劃备注");
  EXPECT_EQ(lines->FieldByName("TB022")->DisplayLabel(), "計劃数量");
  // Only string values need converting, so a number field gets its label translated but no
  // get-text handler.
  EXPECT_FALSE(lines->FieldByName("TB022")->OnGetText);
  EXPECT_EQ(plain->FieldByName("NOTE")->DisplayLabel(), "计划");

  lines->Append();
  lines->FieldByName("TB030")->SetText("月度計劃");  // typed in the display form
  EXPECT_EQ(lines->FieldByName("TB030")->AsString(), "月度计划");
  EXPECT_EQ(lines->FieldByName("TB030")->DisplayText(), "月度計劃");
  // A string field that had a get-text handler keeps it, and takes DOSetText.
  lines->FieldByName("TB003")->SetText("20240131");
  EXPECT_EQ(lines->FieldByName("TB003")->AsString(), "20240131");
  EXPECT_EQ(lines->FieldByName("TB003")->DisplayText(), "20240131");
  // Drops the unfinished record before the window frees the module and its datasets.
  lines->Cancel();
  window->Free();
}

// A module without an owner has no converter to ask. The handlers must then hand the text through
// in both directions, so 計劃 is stored and shown just as typed.
TEST(InterfaceCodePageTexts, WithoutAWindowTextsPassUnchanged) {
  vcl::TApplication app;
  auto* dm = vcl::Create<TdmRadical>(nullptr);
  auto* lines = new vcl::TwwClientDataSet(dm);
  lines->FieldDefs().Add("TB030", db::TFieldType::String, 40);
  lines->CreateDataSet();
  dm->TranslateDataSetTexts();
  lines->Append();
  lines->FieldByName("TB030")->SetText("計劃");
  EXPECT_EQ(lines->FieldByName("TB030")->AsString(), "計劃");
  EXPECT_EQ(lines->FieldByName("TB030")->DisplayText(), "計劃");
  lines->Cancel();
  // No form owns this module, so the test frees it itself, and the dataset goes with it.
  dm->Free();
}

}  // namespace
