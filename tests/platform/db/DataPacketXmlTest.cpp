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
  const char* dir = std::getenv("ORM_TEST_WORK");
  std::filesystem::path folder =
      dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "db_tests";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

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

TEST(DataPacketXml, EveryTypeRoundTripsWithNullsAndTheChangeLog) {
  auto data = AllTypes();
  data->Append();
  data->FieldByName("S")->SetAsString("计划 <\"&'>\n");
  data->FieldByName("F")->SetAsString("ab");
  data->FieldByName("W")->SetAsString("宽字符");
  data->FieldByName("I2")->SetAsInteger(-5);
  data->FieldByName("I4")->SetAsInteger(123456);
  data->FieldByName("U2")->SetAsInteger(65535);
  data->FieldByName("I8")->SetAsLargeInt(-9000000000LL);
  data->FieldByName("R8")->SetAsFloat(0.1 + 0.2);
  data->FieldByName("CUR")->SetAsFloat(12.5);
  data->FieldByName("BCD")->SetAsString("-7.0123");
  data->FieldByName("B")->SetAsBoolean(true);
  data->FieldByName("D")->SetAsDateTime(core::EncodeDate(2024, 1, 31));
  data->FieldByName("DT")->SetAsDateTime(
      core::TDateTime(core::EncodeDate(2023, 12, 1).value + core::EncodeTime(8, 9, 10, 11).value));
  data->FieldByName("M")->SetAsString("line 1\r\nline 2\t!");
  data->FieldByName("BL")->SetAsString(std::string("\0\x01\xFF", 3));
  data->Post();
  data->Append();
  data->FieldByName("I4")->SetAsInteger(2);  // every other value null
  data->Post();
  data->MergeChangeLog();
  data->First();
  data->Edit();
  data->FieldByName("S")->SetAsString("edited");
  data->Post();
  data->Next();
  data->Delete();
  AddItem(*MakeItems(), 0, "", 0);  // an unrelated dataset changes nothing here

  std::string xml = data->SaveToXml();
  for (const char* type :
       {"attrname=\"I2\" fieldtype=\"i2\"", "attrname=\"W\" fieldtype=\"string.uni\"",
        "attrname=\"I8\" fieldtype=\"i8\"", "fieldtype=\"r8\" SUBTYPE=\"Money\"",
        "fieldtype=\"bin.hex\" SUBTYPE=\"Text\""})
    EXPECT_NE(xml.find(type), std::string::npos) << type;
  auto loaded = core::MakeOwned<TClientDataSet>(nullptr);
  loaded->LoadFromXml(xml);
  EXPECT_EQ(loaded->ChangeCount(), 2);
  EXPECT_TRUE(loaded->Delta() == data->Delta());
  EXPECT_TRUE(loaded->Data() == data->Data());
  EXPECT_EQ(loaded->FieldByName("S")->AsString(), "edited");
  EXPECT_TRUE(loaded->FieldByName("I4")->Required());
  EXPECT_EQ(loaded->FieldByName("F")->DataType(), TFieldType::FixedChar);
  EXPECT_EQ(loaded->FieldByName("W")->DataType(), TFieldType::WideString);
  EXPECT_EQ(loaded->FieldByName("CUR")->DataType(), TFieldType::Currency);
  EXPECT_EQ(loaded->FieldByName("M")->DataType(), TFieldType::Memo);
  EXPECT_EQ(loaded->FieldByName("BL")->AsString(), std::string("\0\x01\xFF", 3));
  loaded->CancelUpdates();
  EXPECT_EQ(loaded->RecordCount(), 2);
  loaded->Last();
  EXPECT_TRUE(loaded->FieldByName("S")->IsNull());
  EXPECT_EQ(loaded->FieldByName("I4")->AsInteger(), 2);
}

TEST(DataPacketXml, NestedRowsAreChildElementsOfTheirMasterRow) {
  auto heads = core::MakeOwned<TClientDataSet>(nullptr);
  heads->FieldDefs().Add("TA001", TFieldType::String, 10);
  TFieldDef& body = heads->FieldDefs().Add("qryBody", TFieldType::DataSet);
  body.ChildDefs().Add("TB003", TFieldType::String, 8);
  heads->CreateDataSet();
  auto lines = core::MakeOwned<TClientDataSet>(nullptr);
  lines->SetDataSetField(dynamic_cast<TDataSetField*>(heads->FieldByName("qryBody")));
  lines->Open();
  for (const char* head : {"A", "B"}) {
    heads->Append();
    heads->FieldByName("TA001")->SetAsString(head);
    heads->Post();
    for (const char* line : {"1", "2"}) {
      lines->Append();
      lines->FieldByName("TB003")->SetAsString(std::string(head) + line);
      lines->Post();
    }
  }
  heads->MergeChangeLog();
  heads->First();
  lines->Last();
  lines->Delete();
  std::string xml = heads->SaveToXml();
  EXPECT_NE(xml.find("<qryBody><ROWqryBody TB003=\"A1\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("RowState=\"64\""), std::string::npos) << xml;

  auto copy = core::MakeOwned<TClientDataSet>(nullptr);
  copy->LoadFromXml(xml);
  auto copyLines = core::MakeOwned<TClientDataSet>(nullptr);
  copyLines->SetDataSetField(dynamic_cast<TDataSetField*>(copy->FieldByName("qryBody")));
  copyLines->Open();
  EXPECT_EQ(copy->ChangeCount(), 1);
  EXPECT_EQ(Column(*copyLines, "TB003"), (Values{"A1"}));
  copy->Next();
  EXPECT_EQ(Column(*copyLines, "TB003"), (Values{"B1", "B2"}));
  EXPECT_TRUE(copy->Delta() == heads->Delta());
}

// A dictionary file as the suite's tools write it: field attributes in their own case,
// a null value left out.
TEST(DataPacketXml, ReadsDictionaryFilesAndIgnoresTheCaseOfAttributeNames) {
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
  EXPECT_EQ(Column(*dictionary, "MN006"), (Values{"计划批号", ""}));
  dictionary->Last();
  EXPECT_TRUE(dictionary->FieldByName("MN006")->IsNull());
  dictionary->SetFilter("UPPER(MN002) = 'BASE'");
  dictionary->SetFiltered(true);
  EXPECT_EQ(dictionary->RecordCount(), 1);
}

TEST(DataPacketXml, AFileInTheProgramCodePageIsReadAsGbk) {
  std::string utf8 =
      "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"MN006\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS></METADATA>"
      "<ROWDATA><ROW MN006=\"采购数量\"/></ROWDATA></DATAPACKET>";
  auto data = core::MakeOwned<TClientDataSet>(nullptr);
  data->LoadFromXml(text::EncodeTo(text::kCodePageGB, utf8));
  EXPECT_EQ(data->FieldByName("MN006")->AsString(), "采购数量");
}

TEST(DataPacketXml, SaveAndLoadAFile) {
  auto items = MakeItems();
  AddItem(*items, 1, "one", 1);
  std::string path = WorkFile("items.xml");
  items->SaveToFile(path);
  auto loaded = core::MakeOwned<TClientDataSet>(nullptr);
  loaded->LoadFromFile(path);
  EXPECT_EQ(Column(*loaded, "NAME"), (Values{"one"}));
  EXPECT_EQ(loaded->ChangeCount(), 1);
  EXPECT_THROW(items->SaveToFile(WorkFile("missing-folder/items.xml")), core::EDatabaseError);
  EXPECT_EQ(ReadAll(path).substr(0, 5), "<?xml");
  try {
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

std::string Packet(const std::string& fields, const std::string& rows) {
  return "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
         "</FIELDS></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

const std::string kIdField = "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>";

class MalformedFile : public ::testing::TestWithParam<BadFile> {};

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
        BadFile{"neither UTF-8 nor GBK", Packet(kIdField, "<ROW ID=\"\xFF\xFF\"/>")}));

}  // namespace
}  // namespace db
