/*
 * Checks how single fields of a client dataset convert, format, validate and guard their values,
 * mostly on an ID/NAME/QTY dataset that the fixture builds afresh for each test. The usual path is
 * to enter an insert or edit state with Append or Edit, write through a field setter and read the
 * value back in another form. Tests that need other columns close the dataset, replace its
 * definitions or attach persistent fields, and then call CreateDataSet to open it with the new
 * layout. Refusals are told apart by exception type: EConvertError for text that cannot be
 * converted, EDatabaseError for values, states and layouts that the dataset rejects.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "tests/platform/db/DbTestSupport.h"

namespace db {
namespace {

using testing::AddItem;
using testing::MakeItems;

class FieldTest : public ::testing::Test {
 protected:
  core::Owned<TClientDataSet> items = MakeItems();
  // The accessors look the field up on each call instead of keeping a pointer, and raise
  // EDatabaseError when the current layout has no such column.
  TField* id() { return items->FieldByName("ID"); }
  TField* name() { return items->FieldByName("NAME"); }
  TField* qty() { return items->FieldByName("QTY"); }
};

TEST_F(FieldTest, FieldByNameIgnoresCaseAndNamesAMissingField) {
  EXPECT_EQ(items->FieldByName("name"), name());
  // FindField reports a missing field with a null pointer, where FieldByName raises.
  EXPECT_EQ(items->FindField("nothing"), nullptr);
  try {
    items->FieldByName("NOTHING");
    // FAIL() records the failure and returns from the test, so the handler below sees nothing but
    // what FieldByName threw.
    FAIL();
  } catch (const core::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'NOTHING' not found");
  }
}

TEST_F(FieldTest, StringSizeCountsGbkBytesAndRefusesLongerText) {
  items->Close();
  items->FieldDefs().Clear();
  items->FieldDefs().Add("CODE", TFieldType::String, 4);
  items->CreateDataSet();
  TField* code = items->FieldByName("CODE");
  items->Append();
  code->SetAsString("计划");  // two characters, four CP936 bytes, six UTF-8 bytes
  EXPECT_EQ(code->AsString(), "计划");
  try {
    // The extra letter makes five CP936 bytes against a size of four. The write is refused whole,
    // not cut to fit, and the earlier value stays.
    code->SetAsString("计划A");
    FAIL();
  } catch (const core::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
  }
  EXPECT_EQ(code->AsString(), "计划");
}

TEST_F(FieldTest, FixedCharFieldsPadWithBlanks) {
  items->Close();
  items->FieldDefs().Clear();
  items->FieldDefs().Add("CODE", TFieldType::FixedChar, 6);
  items->CreateDataSet();
  items->Append();
  items->FieldByName("CODE")->SetAsString("A1");
  // Two characters plus four blanks fill the declared size of 6, and the blanks are part of the
  // value read back.
  EXPECT_EQ(items->FieldByName("CODE")->AsString(), "A1    ");
  EXPECT_EQ(items->FieldByName("CODE")->DataType(), TFieldType::FixedChar);
}

TEST_F(FieldTest, NumericTextIsConvertedAndNonNumbersRaiseConversionErrors) {
  items->Append();
  id()->SetText("12");
  EXPECT_EQ(id()->AsInteger(), 12);
  qty()->SetText("1.5");
  EXPECT_DOUBLE_EQ(qty()->AsFloat(), 1.5);
  // A failed conversion must leave the field as it was; the 12 written above is checked again
  // after both throws.
  EXPECT_THROW(id()->SetText("abc"), core::EConvertError);
  EXPECT_THROW(qty()->SetText("1,5x"), core::EConvertError);
  EXPECT_EQ(id()->AsInteger(), 12);
  // Blank text clears a numeric field to null instead of failing to convert or becoming 0.
  qty()->SetText("  ");
  EXPECT_TRUE(qty()->IsNull());
  EXPECT_THROW(qty()->SetAsFloat(std::nan("")), core::EDatabaseError);  // it could not be ordered
}

TEST_F(FieldTest, DisplayAndEditFormatsShapeNumberTexts) {
  // The two format setters are called through TNumericField, while the accessor returns a plain
  // TField, hence the cast.
  auto* field = dynamic_cast<TNumericField*>(qty());
  ASSERT_NE(field, nullptr);
  // The comma asks for thousands separators and the # places after the point show digits only
  // where there are some, so 1234.5 gives "1,234.5" without trailing zeros. The edit format has no
  // comma, which keeps separators out of the text offered for editing.
  field->SetDisplayFormat("#,##0.#######");
  field->SetEditFormat("##0.#######");
  items->Append();
  qty()->SetAsFloat(1234.5);
  EXPECT_EQ(qty()->DisplayText(), "1,234.5");
  EXPECT_EQ(qty()->Text(), "1234.5");
  EXPECT_EQ(qty()->AsString(), "1234.5");
}

TEST_F(FieldTest, SmallintRefusesValuesOutsideItsRange) {
  items->Close();
  items->FieldDefs().Clear();
  items->FieldDefs().Add("N", TFieldType::Smallint);
  items->FieldDefs().Add("W", TFieldType::Word);
  items->CreateDataSet();
  items->Append();
  // A Smallint holds -32768 to 32767 and a Word starts at 0, so 40000 and -1 must raise rather
  // than wrap around. The lower bound itself is accepted below.
  EXPECT_THROW(items->FieldByName("N")->SetAsInteger(40000), core::EDatabaseError);
  EXPECT_THROW(items->FieldByName("W")->SetAsInteger(-1), core::EDatabaseError);
  items->FieldByName("N")->SetAsInteger(-32768);
  EXPECT_EQ(items->FieldByName("N")->AsInteger(), -32768);
  EXPECT_EQ(items->FieldByName("N")->AsVariant().Type(), core::VarType::Smallint);
}

TEST_F(FieldTest, GetTextAndSetTextHandlersReplaceTheDefaults) {
  // The display flag is true when DisplayText asks and false when Text asks. The handler may call
  // AsString because that returns the stored value without coming back through OnGetText.
  name()->OnGetText = {[](TField* f, std::string& text, bool display) {
    text = (display ? "[" : "(") + f->AsString() + (display ? "]" : ")");
  }};
  // With a handler set, SetText stores nothing by itself; the handler has to write the value.
  // SetAsString does not go through OnSetText, so there is no recursion.
  name()->OnSetText = {[](TField* f, const std::string& text) { f->SetAsString("set:" + text); }};
  items->Append();
  name()->SetText("abc");
  EXPECT_EQ(name()->AsString(), "set:abc");
  EXPECT_EQ(name()->DisplayText(), "[set:abc]");
  EXPECT_EQ(name()->Text(), "(set:abc)");
}

TEST_F(FieldTest, ValidateSeesTheNewValueAndARaiseKeepsTheOldOne) {
  std::vector<std::string> seen;
  // While OnValidate runs, the field already reads as the new value. Throwing from here rejects it
  // and puts the previous value back.
  name()->OnValidate = {[&](TField* f) {
    seen.push_back(f->AsString());
    if (f->AsString() == "bad") throw core::EAbort();
  }};
  int changes = 0;
  name()->OnChange = {[&](TField*) { ++changes; }};
  items->Append();
  name()->SetAsString("good");
  EXPECT_THROW(name()->SetAsString("bad"), core::EAbort);
  EXPECT_EQ(name()->AsString(), "good");
  EXPECT_EQ(seen, (std::vector<std::string>{"good", "bad"}));
  // OnChange ran for "good" alone: it comes after validation, so a rejected write does not trigger
  // it.
  EXPECT_EQ(changes, 1);
  items->Post();
  EXPECT_EQ(name()->AsString(), "good");
}

TEST_F(FieldTest, WritingOutsideEditStateOrIntoReadOnlyFieldsIsRefused) {
  AddItem(*items, 1, "a", 1);
  // AddItem has posted its row, so the dataset is browsing and the state alone is the reason for
  // this refusal.
  EXPECT_THROW(name()->SetAsString("x"), core::EDatabaseError);
  name()->SetReadOnly(true);
  EXPECT_FALSE(name()->CanModify());
  // With the dataset now in Edit, the next refusal can come only from the field's own read-only
  // flag.
  items->Edit();
  EXPECT_THROW(name()->SetAsString("x"), core::EDatabaseError);
  EXPECT_TRUE(id()->CanModify());
  // A read-only dataset overrides its fields: ID could be modified a moment ago and its own flag
  // has not changed.
  items->SetReadOnly(true);
  EXPECT_FALSE(id()->CanModify());
}

TEST_F(FieldTest, RequiredFieldsStopThePostWithTheirLabel) {
  name()->SetRequired(true);
  name()->SetDisplayLabel("Item name");
  items->Append();
  id()->SetAsInteger(1);
  try {
    items->Post();
    FAIL();
  } catch (const core::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'Item name' must have a value");
  }
  // The refused Post keeps the row open with its ID, so filling in the missing name is enough to
  // post it.
  EXPECT_EQ(items->State(), TDataSetState::Insert);
  name()->SetAsString("x");
  items->Post();
  EXPECT_EQ(items->RecordCount(), 1);
}

TEST_F(FieldTest, NullValuesReadAsZeroEmptyAndFalse) {
  items->Append();
  EXPECT_TRUE(id()->IsNull());
  EXPECT_EQ(id()->AsInteger(), 0);
  EXPECT_EQ(name()->AsString(), "");
  // AsVariant keeps null apart from zero, which AsInteger above does not.
  EXPECT_TRUE(qty()->AsVariant().IsNull());
  EXPECT_EQ(qty()->DisplayText(), "");
}

TEST_F(FieldTest, VariantAccessConvertsToTheFieldType) {
  items->Append();
  id()->SetAsVariant(core::Variant("42"));
  qty()->SetAsVariant(core::Variant(int32_t(3)));
  // A number written to a string field is stored as its text, "2.5", and AsFloat parses that text
  // back.
  name()->SetAsVariant(core::Variant(2.5));
  EXPECT_EQ(id()->AsInteger(), 42);
  EXPECT_DOUBLE_EQ(qty()->AsFloat(), 3.0);
  EXPECT_EQ(name()->AsString(), "2.5");
  EXPECT_EQ(name()->AsFloat(), 2.5);
  id()->SetAsVariant(core::Variant::Null());
  EXPECT_TRUE(id()->IsNull());
}

TEST(FieldTypes, BooleanDateAndBcdFieldsKeepTheirValues) {
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  data->FieldDefs().Add("OK", TFieldType::Boolean);
  data->FieldDefs().Add("DAY", TFieldType::Date);
  data->FieldDefs().Add("AT", TFieldType::DateTime);
  data->FieldDefs().Add("AMOUNT", TFieldType::BCD);
  data->FieldDefs().Add("BIG", TFieldType::Largeint);
  data->CreateDataSet();
  auto* ok = dynamic_cast<TBooleanField*>(data->FieldByName("OK"));
  ASSERT_NE(ok, nullptr);
  // The text before the semicolon stands for true and the one after it for false. Input is matched
  // without regard to case, so "n" means false, while other words raise a conversion error.
  ok->SetDisplayValues("Y;N");
  data->Append();
  ok->SetAsString("n");
  EXPECT_FALSE(ok->AsBoolean());
  EXPECT_EQ(ok->DisplayText(), "N");
  EXPECT_THROW(ok->SetAsString("maybe"), core::EConvertError);
  // The added 0.75 is 18:00. A Date field drops the time of day, so the value read back equals the
  // bare date.
  data->FieldByName("DAY")->SetAsDateTime(
      core::TDateTime(core::EncodeDate(2024, 1, 31).value + 0.75));
  EXPECT_EQ(data->FieldByName("DAY")->AsDateTime(), core::EncodeDate(2024, 1, 31));
  data->FieldByName("AT")->SetAsString("2024/02/29 13:45");
  EXPECT_DOUBLE_EQ(data->FieldByName("AT")->AsDateTime().value,
                   core::EncodeDate(2024, 2, 29).value + core::EncodeTime(13, 45, 0, 0).value);
  // Even in the leap year 2024 February ends on the 29th; the date is refused, not rolled over
  // into March.
  EXPECT_THROW(data->FieldByName("DAY")->SetAsString("2024/02/30"), core::EConvertError);
  data->FieldByName("AMOUNT")->SetAsString("12.3456");
  // The scaled integer counts ten-thousandths, so 12.3456 is held exactly as 123456.
  EXPECT_EQ(data->FieldByName("AMOUNT")->AsCurrency().scaled, 123456);
  // The value is beyond the 32-bit maximum of 2147483647, so a narrowing step on the way would
  // show.
  data->FieldByName("BIG")->SetAsString("9000000000");
  EXPECT_EQ(data->FieldByName("BIG")->AsLargeInt(), 9000000000LL);
  data->Post();
}

// Before 1899-12-30 the whole part of a date-time is still the day and the fraction still the
// time of day: -1.25 is 1899-12-29 06:00.
TEST(FieldTypes, DatesBeforeDayZeroKeepTheirDayAndTime) {
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  data->FieldDefs().Add("DAY", TFieldType::Date);
  data->FieldDefs().Add("AT", TFieldType::DateTime);
  data->CreateDataSet();
  data->Append();
  TField* day = data->FieldByName("DAY");
  TField* at = data->FieldByName("AT");
  struct Case {
    const char* text;
    // The first number is what the text must parse to, the second what a Date field keeps of it.
    // For -2.75 that is -2: the fraction is cut towards zero, since rounding down would give -3, a
    // day too early.
    double dateTime, date;
  };
  for (const Case& c :
       {Case{"1899/12/29 06:00", -1.25, -1.0}, Case{"1899/12/28 18:00", -2.75, -2.0},
        Case{"1899/12/30 06:00", 0.25, 0.0}, Case{"1899/12/31 12:00", 1.5, 1.0},
        Case{"1800/01/01 00:00", core::EncodeDate(1800, 1, 1).value,
             core::EncodeDate(1800, 1, 1).value}}) {
    at->SetAsString(c.text);
    EXPECT_DOUBLE_EQ(at->AsDateTime().value, c.dateTime) << c.text;
    day->SetAsDateTime(core::TDateTime(c.dateTime));
    EXPECT_DOUBLE_EQ(day->AsDateTime().value, c.date) << c.text;
    EXPECT_EQ(day->AsString(), std::string(c.text).substr(0, 10)) << c.text;
  }
}

TEST_F(FieldTest, CalculatedFieldsAreFilledByOnCalcFields) {
  items->Close();
  auto* total = new TFloatField(items.get());
  total->SetFieldName("TOTAL");
  total->SetFieldKind(TFieldKind::Calculated);
  // Persistent fields replace the dynamic ones: declare the data fields too.
  for (auto [fieldName, type] :
       {std::pair{"ID", TFieldType::Integer}, {"QTY", TFieldType::Float}}) {
    TField* f = CreateField(items.get(), type);
    f->SetFieldName(fieldName);
    f->SetDataSet(items.get());
  }
  total->SetDataSet(items.get());
  // The handler may write TOTAL while it runs, though the same setter raises when called from
  // outside at the end of the test.
  items->OnCalcFields = {[](TDataSet* d) {
    d->FieldByName("TOTAL")->SetAsFloat(d->FieldByName("QTY")->AsFloat() * 10);
  }};
  items->CreateDataSet();
  items->Append();
  items->FieldByName("QTY")->SetAsFloat(2);
  // The total follows the change to QTY at once, before the row is posted: 2 * 10 = 20.
  EXPECT_DOUBLE_EQ(total->AsFloat(), 20);
  items->Post();
  items->Append();
  items->FieldByName("QTY")->SetAsFloat(3);
  items->Post();
  items->First();
  // The same field object now stands for another record, and its value must belong to the row
  // under the cursor: 20 here, 30 after Next.
  EXPECT_DOUBLE_EQ(total->AsFloat(), 20);
  items->Next();
  EXPECT_DOUBLE_EQ(total->AsFloat(), 30);
  EXPECT_THROW(total->SetAsFloat(1), core::EDatabaseError);
  EXPECT_FALSE(total->CanModify());
}

TEST_F(FieldTest, LookupFieldsTakeTheirValueFromTheLookupDataSet) {
  auto units = MakeItems();
  AddItem(*units, 7, "box", 0);
  AddItem(*units, 8, "bag", 0);
  items->Close();
  for (auto [fieldName, type] :
       {std::pair{"ID", TFieldType::Integer}, {"QTY", TFieldType::Float}}) {
    TField* f = CreateField(items.get(), type);
    f->SetFieldName(fieldName);
    f->SetDataSet(items.get());
  }
  auto* unit = new TStringField(items.get());
  unit->SetFieldName("UNIT");
  unit->SetFieldKind(TFieldKind::Lookup);
  // KeyFields names the column in this dataset, while LookupKeyFields and LookupResultField name
  // columns in units. ID 8 is thus matched to the unit with ID 8 and yields its NAME, "bag".
  unit->SetKeyFields("ID");
  unit->SetLookupDataSet(units.get());
  unit->SetLookupKeyFields("ID");
  unit->SetLookupResultField("NAME");
  unit->SetDataSet(items.get());
  items->CreateDataSet();
  items->Append();
  items->FieldByName("ID")->SetAsInteger(8);
  EXPECT_EQ(unit->AsString(), "bag");
  // Changing the key looks the value up again without a Post. No unit has ID 9, so the result is
  // null and the old "bag" does not linger.
  items->FieldByName("ID")->SetAsInteger(9);
  EXPECT_TRUE(unit->IsNull());
}

TEST_F(FieldTest, PersistentFieldOfTheWrongTypeStopsTheOpen) {
  items->Close();
  auto* wrong = new TFloatField(items.get());
  // NAME is a string column, so a float field bound to it by name cannot hold its values. The open
  // fails as a whole and leaves the dataset closed.
  wrong->SetFieldName("NAME");
  wrong->SetDataSet(items.get());
  try {
    items->CreateDataSet();
    FAIL();
  } catch (const core::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Type mismatch for field 'NAME'"), std::string::npos);
  }
  EXPECT_FALSE(items->Active());
}

TEST_F(FieldTest, IndexMovesAFieldAndPublishedPropertiesAreReachableByName) {
  EXPECT_EQ(qty()->Index(), 2);
  // Positions count from 0; moving QTY to the front changes what Fields(0) returns.
  qty()->SetIndex(0);
  EXPECT_EQ(items->Fields(0), qty());
  // The property name is matched without regard to case.
  EXPECT_TRUE(core::SetStringProp(name(), "displaylabel", "Name"));
  EXPECT_EQ(name()->DisplayLabel(), "Name");
  // A boolean property is set as an ordinal, 0 being false.
  EXPECT_TRUE(core::SetOrdinalProp(name(), "Visible", 0));
  EXPECT_FALSE(name()->Visible());
  EXPECT_TRUE(core::GetEventProp(name(), "OnValidate").has_value() == false);
}

}  // namespace
}  // namespace db
