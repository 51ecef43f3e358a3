/*
 * Checks the XML form of a TClientDataSet by saving, loading and comparing rows, change log and
 * sometimes the exact text. The helpers at the top build scratch paths, a dataset with a column of
 * each tested type, and a master dataset whose nested lines are edited through a second one.
 * Well-formed input has to come back with the same data and the same pending changes, while
 * malformed input must raise EDatabaseError and leave the dataset closed. Further tests cover
 * files in other encodings, dates before day zero, row states that combine several bits, and files
 * larger than a megabyte.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/text/CodePage.h"
#include "tests/platform/db/DbTestSupport.h"

namespace db {
namespace {

using testing::AddItem;
using testing::Column;
using testing::MakeItems;
using Values = std::vector<std::string>;

// Files go to the test's scratch folder (the system's temporary folder when run by hand).
std::string WorkFile(const std::string& name) {
  // Only this folder is created, not one that is part of name. SaveAndLoadAFile depends on that
  // for its path in a missing folder.
  const char* dir = std::getenv("ORM_TEST_WORK");
  std::filesystem::path folder =
      dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "db_tests";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

// Binary mode keeps line ends as they are, so two results can be compared byte for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// I4 is the only required column, so each row of this dataset has to set it; the others may stay
// null.
core::Owned<TClientDataSet> AllTypes() {
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  TFieldDefs& d = data->FieldDefs();
  d.Add("S", TFieldType::String, 20);
  d.Add("F", TFieldType::FixedChar, 4);
  d.Add("W", TFieldType::WideString, 10);
  d.Add("I2", TFieldType::Smallint);
  d.Add("I4", TFieldType::Integer, 0, true);
  d.Add("U2", TFieldType::Word);
  d.Add("I8", TFieldType::Largeint);
  d.Add("R8", TFieldType::Float);
  d.Add("CUR", TFieldType::Currency);
  d.Add("BCD", TFieldType::BCD);
  d.Add("B", TFieldType::Boolean);
  d.Add("D", TFieldType::Date);
  d.Add("DT", TFieldType::DateTime);
  d.Add("M", TFieldType::Memo);
  d.Add("BL", TFieldType::Blob);
  data->CreateDataSet();
  return data;
}

// Fills one row completely and one with nulls, merges both, then edits the first and deletes the
// second. The file so has to carry values, nulls, originals and a deleted row together.
TEST(DataPacketXml, EveryTypeRoundTripsWithNullsAndTheChangeLog) {
  auto data = AllTypes();
  data->Append();
  // Quotes, angle brackets and the ampersand need escaping in an attribute. So does the line feed,
  // because an XML reader turns a bare one into a blank.
  data->FieldByName("S")->SetAsString("计划 <\"&'>\n");
  data->FieldByName("F")->SetAsString("ab");
  data->FieldByName("W")->SetAsString("宽字符");
  data->FieldByName("I2")->SetAsInteger(-5);
  data->FieldByName("I4")->SetAsInteger(123456);
  data->FieldByName("U2")->SetAsInteger(65535);
  data->FieldByName("I8")->SetAsLargeInt(-9000000000LL);
  // The nearest double is 0.30000000000000004, so writing too few digits would show up when the
  // packets are compared.
  data->FieldByName("R8")->SetAsFloat(0.1 + 0.2);
  data->FieldByName("CUR")->SetAsFloat(12.5);
  data->FieldByName("BCD")->SetAsString("-7.0123");
  data->FieldByName("B")->SetAsBoolean(true);
  data->FieldByName("D")->SetAsDateTime(core::EncodeDate(2024, 1, 31));
  data->FieldByName("DT")->SetAsDateTime(
      core::TDateTime(core::EncodeDate(2023, 12, 1).value + core::EncodeTime(8, 9, 10, 11).value));
  data->FieldByName("M")->SetAsString("line 1\r\nline 2\t!");
  // The length is given because the bytes start with a zero, at which a plain C string would end.
  data->FieldByName("BL")->SetAsString(std::string("\0\x01\xFF", 3));
  data->Post();
  data->Append();
  data->FieldByName("I4")->SetAsInteger(2);  // every other value null
  data->Post();
  // From here on the two rows are the baseline. The edit and the delete below are then the two
  // changes expected after loading.
  data->MergeChangeLog();
  data->First();
  data->Edit();
  data->FieldByName("S")->SetAsString("edited");
  data->Post();
  data->Next();
  data->Delete();
  AddItem(*MakeItems(), 0, "", 0);  // an unrelated dataset changes nothing here

  std::string xml = data->SaveToXml();
  // The field types that share an XML type are told apart by SUBTYPE: a currency is an r8 with
  // "Money", a memo is bin.hex with "Text".
  for (const char* type :
       {"attrname=\"I2\" fieldtype=\"i2\"", "attrname=\"W\" fieldtype=\"string.uni\"",
        "attrname=\"I8\" fieldtype=\"i8\"", "fieldtype=\"r8\" SUBTYPE=\"Money\"",
        "fieldtype=\"bin.hex\" SUBTYPE=\"Text\""})
    EXPECT_NE(xml.find(type), std::string::npos) << type;
  auto loaded = core::MakeOwned<TClientDataSet>(nullptr);
  loaded->LoadFromXml(xml);
  EXPECT_EQ(loaded->ChangeCount(), 2);
  // Comparing Delta as well as Data proves that originals and row states survive, not only the
  // visible rows.
  EXPECT_TRUE(loaded->Delta() == data->Delta());
  EXPECT_TRUE(loaded->Data() == data->Data());
  EXPECT_EQ(loaded->FieldByName("S")->AsString(), "edited");
  EXPECT_TRUE(loaded->FieldByName("I4")->Required());
  EXPECT_EQ(loaded->FieldByName("F")->DataType(), TFieldType::FixedChar);
  EXPECT_EQ(loaded->FieldByName("W")->DataType(), TFieldType::WideString);
  EXPECT_EQ(loaded->FieldByName("CUR")->DataType(), TFieldType::Currency);
  EXPECT_EQ(loaded->FieldByName("M")->DataType(), TFieldType::Memo);
  EXPECT_EQ(loaded->FieldByName("BL")->AsString(), std::string("\0\x01\xFF", 3));
  // Undoing works from the file alone: the edited text and the deleted row both go back to what
  // was merged before saving.
  loaded->CancelUpdates();
  EXPECT_EQ(loaded->RecordCount(), 2);
  loaded->Last();
  // The second row never had a value for S, and it must return as null, not as empty text.
  EXPECT_TRUE(loaded->FieldByName("S")->IsNull());
  EXPECT_EQ(loaded->FieldByName("I4")->AsInteger(), 2);
}

// Heads (TA001) with lines (TB003 = head and line) in the nested dataset qryBody, merged.
struct HeadsAndLines {
  core::Owned<TClientDataSet> heads, lines;
};

HeadsAndLines MakeHeadsAndLines(std::initializer_list<const char*> heads,
                                std::initializer_list<const char*> lines) {
  HeadsAndLines d{core::MakeOwned<TClientDataSet>(nullptr),
                  core::MakeOwned<TClientDataSet>(nullptr)};
  d.heads->FieldDefs().Add("TA001", TFieldType::String, 10);
  TFieldDef& body = d.heads->FieldDefs().Add("qryBody", TFieldType::DataSet);
  body.ChildDefs().Add("TB003", TFieldType::String, 8);
  d.heads->CreateDataSet();
  // The lines dataset has no definitions of its own; it takes its columns from the child
  // definitions of qryBody. The field exists only once heads has been created, which fixes the
  // order of these calls.
  d.lines->SetDataSetField(dynamic_cast<TDataSetField*>(d.heads->FieldByName("qryBody")));
  d.lines->Open();
  for (const char* head : heads) {
    d.heads->Append();
    d.heads->FieldByName("TA001")->SetAsString(head);
    // The head is posted before its lines are appended; they go to whichever head is current.
    d.heads->Post();
    for (const char* line : lines) {
      d.lines->Append();
      d.lines->FieldByName("TB003")->SetAsString(std::string(head) + line);
      d.lines->Post();
    }
  }
  // Merging the heads merges their lines too, so a later count covers only what a test does
  // itself.
  d.heads->MergeChangeLog();
  return d;
}

// Deletes A2 and nothing else. Head A keeps its own values but is marked with state 64, and that
// one changed line makes ChangeCount on the heads 1.
TEST(DataPacketXml, NestedRowsAreChildElementsOfTheirMasterRow) {
  auto [heads, lines] = MakeHeadsAndLines({"A", "B"}, {"1", "2"});
  heads->First();
  lines->Last();
  lines->Delete();
  std::string xml = heads->SaveToXml();
  // The element of a nested row is named ROW plus the name of the dataset field.
  EXPECT_NE(xml.find("<qryBody><ROWqryBody TB003=\"A1\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("RowState=\"64\""), std::string::npos) << xml;

  auto copy = core::MakeOwned<TClientDataSet>(nullptr);
  copy->LoadFromXml(xml);
  auto copyLines = core::MakeOwned<TClientDataSet>(nullptr);
  copyLines->SetDataSetField(dynamic_cast<TDataSetField*>(copy->FieldByName("qryBody")));
  copyLines->Open();
  EXPECT_EQ(copy->ChangeCount(), 1);
  EXPECT_EQ(Column(*copyLines, "TB003"), (Values{"A1"}));
  // Moving the master is enough to switch the lines: the detail dataset now shows those of B
  // without being reopened.
  copy->Next();
  EXPECT_EQ(Column(*copyLines, "TB003"), (Values{"B1", "B2"}));
  EXPECT_TRUE(copy->Delta() == heads->Delta());
}

// A dictionary file as the suite's tools write it: field attributes in their own case,
// a null value left out.
TEST(DataPacketXml, ReadsDictionaryFilesAndIgnoresTheCaseOfAttributeNames) {
  // The first FIELD writes AttrName and FieldType in mixed case, and the first row refers to MN002
  // as mn002. Both must still be matched. The numeric references spell 计划批号.
  const char* file =
      "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n"
      "<!-- written by the dictionary tool -->\r\n"
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD AttrName=\"MN002\" FieldType=\"string\" WIDTH=\"20\"/>"
      "<FIELD attrname=\"MN006\" fieldtype=\"string\" width=\"60\"/>"
      "<FIELD attrname=\"MN007\" fieldtype=\"i4\"/>"
      "</FIELDS><PARAMS LCID=\"2052\"/></METADATA><ROWDATA>"
      "<ROW mn002=\"ORMANDX06\" MN006=\"&#35745;&#21010;&#25209;&#21495;\" MN007=\"10\"/>"
      "<ROW MN002=\"Base\" MN007=\"0\"/>"
      "</ROWDATA></DATAPACKET>";
  auto dictionary = core::MakeOwned<TClientDataSet>(nullptr);
  dictionary->LoadFromXml(file);
  // Column gives "" for a null as well, so the IsNull check below is what tells the two apart.
  EXPECT_EQ(Column(*dictionary, "MN006"), (Values{"计划批号", ""}));
  dictionary->Last();
  EXPECT_TRUE(dictionary->FieldByName("MN006")->IsNull());
  // UPPER turns the stored "Base" into 'BASE', so one row passes, and RecordCount counts only rows
  // that pass the filter.
  dictionary->SetFilter("UPPER(MN002) = 'BASE'");
  dictionary->SetFiltered(true);
  EXPECT_EQ(dictionary->RecordCount(), 1);
}

// The declaration names no encoding. The reader has to notice that the bytes aren't valid UTF-8
// and then take them as GBK.
TEST(DataPacketXml, AFileInTheProgramCodePageIsReadAsGbk) {
  std::string utf8 =
      "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"MN006\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS></METADATA>"
      "<ROWDATA><ROW MN006=\"采购数量\"/></ROWDATA></DATAPACKET>";
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  data->LoadFromXml(text::EncodeTo(text::kCodePageGB, utf8));
  EXPECT_EQ(data->FieldByName("MN006")->AsString(), "采购数量");
}

// The row is never merged, so it is still an insert when saved and counts as one change after
// loading.
TEST(DataPacketXml, SaveAndLoadAFile) {
  auto items = MakeItems();
  AddItem(*items, 1, "one", 1);
  std::string path = WorkFile("items.xml");
  items->SaveToFile(path);
  auto loaded = core::MakeOwned<TClientDataSet>(nullptr);
  loaded->LoadFromFile(path);
  EXPECT_EQ(Column(*loaded, "NAME"), (Values{"one"}));
  EXPECT_EQ(loaded->ChangeCount(), 1);
  // SaveToFile doesn't create missing folders; it reports the failure as a database error.
  EXPECT_THROW(items->SaveToFile(WorkFile("missing-folder/items.xml")), core::EDatabaseError);
  EXPECT_EQ(ReadAll(path).substr(0, 5), "<?xml");
  try {
    // The dataset is open from the load above. A file that can't be opened has to be named in the
    // error, and the dataset ends up closed.
    loaded->LoadFromFile(WorkFile("no-such-file.xml"));
    FAIL();
  } catch (const core::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-file.xml"), std::string::npos);
  }
  EXPECT_FALSE(loaded->Active());
}

struct BadFile {
  const char* what;
  std::string text;
};

// Puts sound surroundings around the given fields and rows, so that a case can differ from a good
// file in a single place.
std::string Packet(const std::string& fields, const std::string& rows) {
  return "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
         "</FIELDS></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

const std::string kIdField = "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>";

class MalformedFile : public ::testing::TestWithParam<BadFile> {};

// Faults in the markup are reported with "XML:", faults in the meaning of the content with
// "Invalid datapacket". The row added first is gone afterwards, as a failed load closes the
// dataset.
TEST_P(MalformedFile, GivesAClearErrorAndLeavesTheDataSetClosed) {
  auto data = MakeItems();
  AddItem(*data, 1, "kept", 1);
  try {
    data->LoadFromXml(GetParam().text);
    FAIL() << GetParam().what;
  } catch (const core::EDatabaseError& e) {
    std::string message = e.what();
    EXPECT_TRUE(message.find("XML:") != std::string::npos ||
                message.find("Invalid datapacket") != std::string::npos)
        << message;
  }
  EXPECT_FALSE(data->Active());
}

// Each pass wraps the fields so far in one more nested field, so Nested(30) has the ID column
// below 30 levels.
std::string Nested(int depth) {
  std::string fields = kIdField;
  for (int i = 0; i < depth; ++i)
    fields = "<FIELD attrname=\"N\" fieldtype=\"nested\"><FIELDS>" + fields + "</FIELDS></FIELD>";
  return Packet(fields, "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedFile,
    ::testing::Values(
        BadFile{"empty", ""}, BadFile{"not xml", "DATAPACKET"},
        BadFile{"truncated", Packet(kIdField, "<ROW ID=\"1\"/>").substr(0, 90)},
        BadFile{"wrong root", "<OTHER/>"},
        BadFile{"no fields", "<DATAPACKET><METADATA/></DATAPACKET>"},
        BadFile{"unknown type", Packet("<FIELD attrname=\"A\" fieldtype=\"huge\"/>", "")},
        BadFile{"no name", Packet("<FIELD fieldtype=\"i4\"/>", "")},
        BadFile{"bad value", Packet(kIdField, "<ROW ID=\"seven\"/>")},
        BadFile{"value out of range", Packet(kIdField, "<ROW ID=\"99999999999\"/>")},
        BadFile{"crossed tags", "<DATAPACKET><METADATA></DATAPACKET></METADATA>"},
        BadFile{"unknown entity", Packet(kIdField, "<ROW ID=\"&nope;\"/>")},
        BadFile{"bad character reference", Packet(kIdField, "<ROW ID=\"&#xD800;\"/>")},
        BadFile{"unquoted attribute", Packet(kIdField, "<ROW ID=1/>")},
        BadFile{"twice the same attribute", Packet(kIdField, "<ROW ID=\"1\" ID=\"2\"/>")},
        BadFile{"original without modification",
                Packet(kIdField, "<ROW RowState=\"1\" ID=\"1\"/>")},
        BadFile{"modification without original",
                Packet(kIdField, "<ROW RowState=\"8\" ID=\"1\"/>")},
        BadFile{"unknown row state", Packet(kIdField, "<ROW RowState=\"512\" ID=\"1\"/>")},
        BadFile{"change log not in triples",
                "<DATAPACKET><METADATA><FIELDS>" + kIdField +
                    "</FIELDS><PARAMS CHANGE_LOG=\"1 0\"/></METADATA></DATAPACKET>"},
        BadFile{"nested too deep", Nested(30)},
        BadFile{"elements too deep", std::string(2000, '<')},
        BadFile{"elements nested too deeply", Packet(
                                                  kIdField, "<ROW ID=\"1\">" +
                                                                [] {
                                                                  // Builds 300 elements inside each other, each of
                                                                  // them closed, so that the tags balance and the
                                                                  // depth is what stands out.
                                                                  std::string open, close;
                                                                  for (int i = 0; i < 300; ++i)
                                                                    open += "<X>", close += "</X>";
                                                                  return open + close;
                                                                }() +
                                                                "</ROW>")},
        BadFile{"rows before the fields", "<DATAPACKET><ROWDATA/><METADATA><FIELDS>" + kIdField +
                                              "</FIELDS></METADATA></DATAPACKET>"},
        BadFile{"an entity declaration", "<!DOCTYPE DATAPACKET [<!ENTITY a \"1\">]>" +
                                             Packet(kIdField, "<ROW ID=\"&a;\"/>")},
        BadFile{"an external document type", "<!DOCTYPE DATAPACKET SYSTEM \"packet.dtd\">" +
                                                 Packet(kIdField, "<ROW ID=\"1\"/>")},
        BadFile{"a field name that cannot stand in a row",
                Packet("<FIELD attrname=\"A B\" fieldtype=\"i4\"/>", "")},
        BadFile{"an original and modified row at once",
                Packet(kIdField, "<ROW RowState=\"9\" ID=\"1\"/>")},
        BadFile{"a control character reference", Packet(kIdField, "<ROW ID=\"&#1;\"/>")},
        BadFile{"neither UTF-8 nor GBK", Packet(kIdField, "<ROW ID=\"\xFF\xFF\"/>")}));

// Date-times before 1899-12-30 count the day backwards and the time of day forwards, and
// every type comes back from a file exactly as it was written.
TEST(DataPacketXml, AFileInTheWritersOwnFormComesBackByteForByte) {
  // The text must follow the writer's own habits exactly, since it is compared as a whole:
  // attribute order, upper-case hexadecimal, escapes and nulls left out.
  std::string fields =
      "<FIELD attrname=\"I2\" fieldtype=\"i2\"/><FIELD attrname=\"U2\" fieldtype=\"ui2\"/>"
      "<FIELD attrname=\"I4\" fieldtype=\"i4\"/><FIELD attrname=\"I8\" fieldtype=\"i8\"/>"
      "<FIELD attrname=\"R8\" fieldtype=\"r8\"/>"
      "<FIELD attrname=\"CUR\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
      "<FIELD attrname=\"BCD\" fieldtype=\"fixed\" DECIMALS=\"4\"/>"
      "<FIELD attrname=\"B\" fieldtype=\"boolean\"/><FIELD attrname=\"D\" fieldtype=\"date\"/>"
      "<FIELD attrname=\"DT\" fieldtype=\"datetime\"/>"
      "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"30\"/>"
      "<FIELD attrname=\"M\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
      "<FIELD attrname=\"BL\" fieldtype=\"bin.hex\"/>";
  // The first two rows hold the limits of the integer types. BCD reaches the 64-bit limits divided
  // by 10,000, while CUR takes the largest double, which a scaled currency could not hold. S="" in
  // the second row is empty text; in the rows after it S is absent and therefore null.
  std::string rows =
      "<ROW I2=\"-32768\" U2=\"65535\" I4=\"-2147483648\" I8=\"-9223372036854775808\" "
      "R8=\"0.30000000000000004\" CUR=\"1.7976931348623157e+308\" "
      "BCD=\"-922337203685477.5808\" B=\"TRUE\" D=\"00010101\" DT=\"18991229T06:00:00000\" "
      "S=\"&lt;&amp;&gt;&quot;&#9;&#10;&#13;计划\" M=\"a&#13;&#10;b\" BL=\"00FF7F\"/>"
      "<ROW I2=\"32767\" I4=\"2147483647\" I8=\"9223372036854775807\" R8=\"1e-300\" "
      "CUR=\"-12.5\" BCD=\"922337203685477.5807\" B=\"FALSE\" D=\"99991231\" "
      "DT=\"99991231T23:59:59999\" S=\"\"/>"
      "<ROW BCD=\"0.0001\" D=\"18991230\" DT=\"18991230T06:00:00000\"/>"
      "<ROW BCD=\"-0.5\" D=\"18991229\" DT=\"18991229T23:59:59999\"/>"
      "<ROW R8=\"-0.1\" DT=\"18000101T12:30:15250\"/>"
      "<ROW DT=\"00010101T00:00:00001\"/>";
  std::string file =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
      fields + "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>\n";
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  data->LoadFromXml(file);
  EXPECT_EQ(data->SaveToXml(), file);
  data->First();
  // The day is -1 and 06:00 is a quarter of a day, which is added away from zero: -1 - 0.25 =
  // -1.25.
  EXPECT_EQ(data->FieldByName("DT")->AsDateTime().value, -1.25);  // 1899-12-29 06:00
  data->Next();
  data->Next();
  // Day zero at 06:00, in the third row, is a plain 0.25.
  EXPECT_EQ(data->FieldByName("DT")->AsDateTime().value, 0.25);
  data->Next();
  EXPECT_EQ(data->FieldByName("D")->AsDateTime().value, -1.0);
  // One millisecond before midnight is 86399999 / 86400000 of a day. That fraction isn't exact in
  // binary, hence a tolerance, which at 1e-12 of a day is still far below a millisecond.
  EXPECT_NEAR(data->FieldByName("DT")->AsDateTime().value, -1.0 - 86399999.0 / 86400000.0, 1e-12);
}

TEST(DataPacketXml, DateTimesWrittenFromValuesKeepTheirDay) {
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  data->FieldDefs().Add("DT", TFieldType::DateTime);
  data->CreateDataSet();
  // -0.25 has day 0 and time 0.25, so it is written like +0.25, as 1899-12-30 06:00. The last
  // value is 86399999.9 milliseconds into its day and rounds up to 86400000, which has to carry
  // over into the next date and not appear as hour 24.
  for (double value : {-1.25, -0.25, -693593.5, 45000.999999999})  // the last rounds to midnight
  {
    data->Append();
    data->FieldByName("DT")->SetAsDateTime(core::TDateTime(value));
    data->Post();
  }
  std::string xml = data->SaveToXml();
  for (const char* text : {"DT=\"18991229T06:00:00000\"", "DT=\"18991230T06:00:00000\"",
                           "DT=\"00010101T12:00:00000\"", "DT=\"20230316T00:00:00000\""})
    EXPECT_NE(xml.find(text), std::string::npos) << text << "\n" << xml;
}

// The text stands for -2.25, and the date is its whole part, -2. Rounding down would give -3, the
// day before.
TEST(DataPacketXml, ADateFieldKeepsTheDayOfADateTimeItReads) {
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  data->LoadFromXml(
      Packet("<FIELD attrname=\"D\" fieldtype=\"date\"/>", "<ROW D=\"18991228T06:00:00000\"/>"));
  EXPECT_EQ(data->FieldByName("D")->AsDateTime().value, -2.0);
  EXPECT_NE(data->SaveToXml().find("D=\"18991228\""), std::string::npos);
}

// Files of other programs mark changed rows with combined bits: original 1, deleted 2,
// inserted 4, modified 8, unused 32, details updated 64.
struct CombinedStates {
  const char* what;
  std::string rows;
  Values visible;      // ID of the rows the dataset shows
  int changes;         // ChangeCount
  Values afterCancel;  // after CancelUpdates
};

class RowStates : public ::testing::TestWithParam<CombinedStates> {};

// Each case adds its rows behind an unchanged row 1, which must stay visible both before and after
// the cancel.
TEST_P(RowStates, AreReadAsTheirBitsSay) {
  const CombinedStates& c = GetParam();
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  data->LoadFromXml(Packet(kIdField, "<ROW ID=\"1\"/>" + c.rows));
  EXPECT_EQ(Column(*data, "ID"), c.visible);
  EXPECT_EQ(data->ChangeCount(), c.changes);
  // What was read saves and reads back to the same rows and changes.
  auto again = core::MakeOwned<TClientDataSet>(nullptr);
  // The saved text needn't equal the text that was read, because a combined state may be written
  // in a simpler form. So rows and changes are compared, not the XML.
  again->LoadFromXml(data->SaveToXml());
  EXPECT_TRUE(again->Data() == data->Data());
  EXPECT_TRUE(again->Delta() == data->Delta());
  // This has to come last, as it empties the change log that the comparisons above use.
  data->CancelUpdates();
  EXPECT_EQ(Column(*data, "ID"), c.afterCancel);
}

// States add up: 12 = 4 + 8 is still an insert, 65 = 1 + 64 an original, 72 = 8 + 64 its modified
// version, 10 = 2 + 8 a modified row that was deleted. Bit 4 with bit 2, as in 6 and 14, leaves no
// change at all. The two versions of a row carry different IDs, 2 and 3, so the lists show which
// one is visible and which one the cancel brings back: after 65 and 72 the dataset shows 3, then
// 2.
INSTANTIATE_TEST_SUITE_P(
    Files, RowStates,
    ::testing::Values(
        CombinedStates{
            "inserted and modified", "<ROW RowState=\"12\" ID=\"2\"/>", {"1", "2"}, 1, {"1"}},
        CombinedStates{"an inserted row's first version, then its modified one",
                       "<ROW RowState=\"5\" ID=\"2\"/><ROW RowState=\"12\" ID=\"3\"/>",
                       {"1", "3"},
                       1,
                       {"1"}},
        CombinedStates{"original and modified, both with detail updates",
                       "<ROW RowState=\"65\" ID=\"2\"/><ROW RowState=\"72\" ID=\"3\"/>",
                       {"1", "3"},
                       1,
                       {"1", "2"}},
        CombinedStates{
            "an original that was deleted", "<ROW RowState=\"3\" ID=\"2\"/>", {"1"}, 1, {"1", "2"}},
        CombinedStates{"modified, then deleted",
                       "<ROW RowState=\"1\" ID=\"2\"/><ROW RowState=\"10\" ID=\"3\"/>",
                       {"1"},
                       1,
                       {"1", "2"}},
        CombinedStates{
            "inserted and deleted again", "<ROW RowState=\"6\" ID=\"2\"/>", {"1"}, 0, {"1"}},
        CombinedStates{"inserted, modified and deleted again",
                       "<ROW RowState=\"5\" ID=\"2\"/><ROW RowState=\"14\" ID=\"3\"/>",
                       {"1"},
                       0,
                       {"1"}},
        CombinedStates{
            "a version no longer used", "<ROW RowState=\"32\" ID=\"2\"/>", {"1"}, 0, {"1"}},
        CombinedStates{"inserted with detail updates",
                       "<ROW RowState=\"68\" ID=\"2\"/>",
                       {"1", "2"},
                       1,
                       {"1"}},
        CombinedStates{"unchanged with detail updates",
                       "<ROW RowState=\"64\" ID=\"2\"/>",
                       {"1", "2"},
                       0,
                       {"1", "2"}}));

// The four rows form two pairs. States 1 and 8 are one modification, shown as 10, and states 5 and
// 12 are one insert that was changed later, shown as 20. That makes two changes for four rows.
TEST(DataPacketXml, AChangeLogNamingTheVersionsOfARowIsRead) {
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  data->LoadFromXml(
      "<DATAPACKET><METADATA><FIELDS>" + kIdField +
      "</FIELDS><PARAMS CHANGE_LOG=\"3 0 4 4 3 12 1 0 8\"/></METADATA><ROWDATA>"
      "<ROW RowState=\"1\" ID=\"1\"/><ROW RowState=\"8\" ID=\"10\"/>"
      "<ROW RowState=\"5\" ID=\"2\"/><ROW RowState=\"12\" ID=\"20\"/></ROWDATA></DATAPACKET>");
  EXPECT_EQ(Column(*data, "ID"), (Values{"10", "20"}));
  EXPECT_EQ(data->ChangeCount(), 2);
}

// A deleted row is written where it stood, so undoing the delete after the file was read
// again puts it back there.
TEST(DataPacketXml, ADeletedRowKeepsItsPlaceThroughAFile) {
  auto [heads, lines] = MakeHeadsAndLines({"A", "B", "C"}, {"1", "2", "3"});
  heads->First();
  lines->First();
  lines->Next();
  lines->Delete();  // A2
  heads->Next();
  heads->Delete();  // B with its lines
  std::string path = WorkFile("deleted.xml");
  heads->SaveToFile(path);

  auto copy = core::MakeOwned<TClientDataSet>(nullptr);
  copy->LoadFromFile(path);
  auto copyLines = core::MakeOwned<TClientDataSet>(nullptr);
  copyLines->SetDataSetField(dynamic_cast<TDataSetField*>(copy->FieldByName("qryBody")));
  copyLines->Open();
  EXPECT_EQ(Column(*copy, "TA001"), (Values{"A", "C"}));
  // Undoing on the heads reaches the lines too: A2 returns between A1 and A3, and B comes back
  // with its three lines.
  copy->CancelUpdates();
  EXPECT_EQ(Column(*copy, "TA001"), (Values{"A", "B", "C"}));
  copy->First();
  EXPECT_EQ(Column(*copyLines, "TB003"), (Values{"A1", "A2", "A3"}));
  copy->Next();
  EXPECT_EQ(Column(*copyLines, "TB003"), (Values{"B1", "B2", "B3"}));
}

// Text an XML file cannot hold is refused by the writer, naming the field; the file saved
// before stays as it was.
TEST(DataPacketXml, TextAFileCannotHoldIsRefusedNamingTheField) {
  std::string path = WorkFile("refused.xml");
  auto items = MakeItems();
  AddItem(*items, 1, "kept", 1);
  items->SaveToFile(path);
  std::string before = ReadAll(path);
  // In turn: bytes that never occur in UTF-8, an overlong form of "/", an encoded surrogate, a
  // continuation byte without its lead, a control character, and U+FFFF, which is valid UTF-8 but
  // not allowed in XML.
  for (const std::string& text :
       {std::string("\xFF\xFE"), std::string("\xC0\xAF"), std::string("\xED\xA0\x80"),
        std::string("ab\x81"), std::string("a\x01z"), std::string("\xEF\xBF\xBF")}) {
    // The bad text stands in the second row, so the writer has already met a good one when it
    // fails.
    auto bad = MakeItems();
    AddItem(*bad, 1, "ok", 1);
    AddItem(*bad, 2, text, 2);
    try {
      bad->SaveToFile(path);
      // ADD_FAILURE records the fault and goes on to the next text, where FAIL would end the test.
      ADD_FAILURE() << "saved " << text;
    } catch (const core::EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("'NAME'"), std::string::npos) << e.what();
    }
    EXPECT_THROW(bad->SaveToXml(), core::EDatabaseError);
    // A failed save must leave neither a damaged target nor a leftover file with the .tmp ending.
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  }
  // Field names become attribute names, which can't contain a blank. The save is refused even
  // though there are no rows.
  auto named = core::MakeOwned<TClientDataSet>(nullptr);
  named->FieldDefs().Add("A B", TFieldType::Integer);
  named->CreateDataSet();
  EXPECT_THROW(named->SaveToXml(), core::EDatabaseError);
  auto dated = core::MakeOwned<TClientDataSet>(nullptr);
  dated->FieldDefs().Add("D", TFieldType::Date);
  dated->CreateDataSet();
  dated->Append();
  // A billion days is more than 2.7 million years, too far for a date of eight digits. The field
  // accepts the value, and the writer is the one to refuse it.
  dated->FieldByName("D")->SetAsDateTime(core::TDateTime(1e9));
  dated->Post();
  try {
    dated->SaveToXml();
    ADD_FAILURE();
  } catch (const core::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("'D'"), std::string::npos) << e.what();
  }
}

// Large files are read in pieces: a character cut by the end of a piece is still UTF-8,
// and a GBK character far into the file still makes the whole file GBK.
TEST(DataPacketXml, LargeFilesAreReadInPieces) {
  std::string head =
      "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"T\" fieldtype=\"string\" WIDTH=\"0\"/></FIELDS></METADATA><ROWDATA>";
  std::string chinese;
  // Each character takes three bytes in UTF-8, so the value is 1,200,000 bytes long.
  for (int i = 0; i < 400000; ++i) chinese += "计";
  // Zero, one or two blanks move the text against the ends of the pieces. Whatever the piece size,
  // an end that falls within the text cuts a character in two of the three runs.
  for (int shift = 0; shift < 3; ++shift) {
    std::string path = WorkFile("large.xml");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(path, std::ios::binary) << head << std::string(size_t(shift), ' ') << "<ROW T=\""
                                          << chinese << "\"/></ROWDATA></DATAPACKET>";
    auto data = core::MakeOwned<TClientDataSet>(nullptr);
    data->LoadFromFile(path);
    EXPECT_EQ(data->FieldByName("T")->AsString(), chinese) << shift;
  }
  std::string path = WorkFile("large-gbk.xml");
  std::ofstream out(path, std::ios::binary);
  out << head;
  // These rows are plain ASCII, the same in UTF-8 and GBK, and give no hint of the encoding. At 15
  // bytes plus the digits of i they come to 1,188,890 bytes.
  for (int i = 0; i < 60000; ++i) out << "<ROW T=\"row " << i << "\"/>";
  out << text::EncodeTo(text::kCodePageGB, "<ROW T=\"采购数量\"/></ROWDATA></DATAPACKET>");
  // Closing writes out what is still buffered; the size check and the load below need the whole
  // file.
  out.close();
  // Makes sure that the first GBK character lies far into the file. With shorter rows the test
  // could pass without reaching the case it is meant for.
  ASSERT_GT(std::filesystem::file_size(path), size_t(1) << 20);
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  data->LoadFromFile(path);
  EXPECT_EQ(data->RecordCount(), 60001);
  data->Last();
  EXPECT_EQ(data->FieldByName("T")->AsString(), "采购数量");
}

}  // namespace
}  // namespace db
