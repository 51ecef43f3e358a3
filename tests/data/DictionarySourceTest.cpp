// The dictionary source and make_dictionary: what a source says, the errors it gets, the
// files written from it, and the plan program's dictionary the installation carries.
#include "tools/make_dictionary/DictionarySource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/db/ClientDataSet.h"

namespace {

namespace fs = std::filesystem;

// Checks the dictionary source reader in two ways: in memory, by comparing the parsed Source or
// the text of a SourceError, and on disk, by loading the written .cds files back through
// TClientDataSet. The disk tests work in a folder that ScratchFolder empties first, under
// ORM_TEST_WORK or else the temp folder, so leftovers of an earlier run cannot satisfy a test; two
// tests sharing a name would delete each other's files. The MakeDictionary tests run the tool
// through the shell and see just its exit status, its error output and its files.
fs::path ScratchFolder(const std::string& name) {
  const char* work = std::getenv("ORM_TEST_WORK");
  fs::path folder = fs::path(work ? work : fs::temp_directory_path().string()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

core::Owned<db::TClientDataSet> Load(const fs::path& file) {
  auto rows = core::MakeOwned<db::TClientDataSet>(nullptr);
  rows->LoadFromFile(file.string());
  return rows;
}

TEST(DictionarySource, StatementsBecomeFieldsChoicesAndSettings) {
  const dictionary::Source source = dictionary::ParseSource(R"(
# comment
[ORMANDX06]
field cdsBody1.TB021
  label = 仓库
  width = 10
  hint = [F2]仓库查询|a=b
  kind = date
  position = 3
  choice Y = 是=对
object btnTA006.Font.Name = 宋体
[Base]
  field cdsMain.TA001
)");
  ASSERT_EQ(source.fields.size(), 2u);
  const dictionary::FieldEntry& line = source.fields[0];
  EXPECT_EQ(line.key, "ORMANDX06");
  EXPECT_EQ(line.dataSet, "cdsBody1");
  EXPECT_EQ(line.field, "TB021");
  EXPECT_EQ(line.label, "仓库");
  EXPECT_EQ(line.width, 10);
  // A setting is split at its first "=" only, so "a=b" stays whole inside the hint, and so does
  // the "|" before it.
  EXPECT_EQ(line.hint, "[F2]仓库查询|a=b");
  EXPECT_EQ(line.kind, "DATE");
  EXPECT_EQ(line.position, 3);
  ASSERT_EQ(line.choices.size(), 1u);
  EXPECT_EQ(line.choices[0], std::make_pair(std::string("Y"), std::string("是=对")));
  // The indented field under [Base] gets the new key: a "[key]" line holds until the next one, and
  // its case is kept.
  EXPECT_EQ(source.fields[1].key, "Base");
  // An unset width must stay distinct from 0, because DictionaryTest shows that width 0 hides a
  // field.
  EXPECT_FALSE(source.fields[1].width.has_value());
  ASSERT_EQ(source.properties.size(), 1u);
  EXPECT_EQ(source.properties[0].component, "btnTA006");
  EXPECT_EQ(source.properties[0].path, "Font.Name");
  EXPECT_EQ(source.properties[0].value, "宋体");
}

struct BadSource {
  const char* text;
  const char* error;
};

class DictionarySourceErrorTest : public ::testing::TestWithParam<BadSource> {};

TEST_P(DictionarySourceErrorTest, MistakeIsReportedWithItsLine) {
  try {
    dictionary::ParseSource(GetParam().text);
    FAIL() << "accepted: " << GetParam().text;
  } catch (const dictionary::SourceError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, DictionarySourceErrorTest,
    ::testing::Values(
        BadSource{"field cdsMain.TA001", "line 1: a \"[key]\" line must come first"},
        BadSource{"[K]\nfield TA001", "line 2: \"TA001\" should be a name, \".\" and a name"},
        BadSource{"[K]\nlabel = x", "line 2: \"label\" belongs to a field"},
        BadSource{"[K]\nchoice Y = yes", "line 2: a choice belongs to a field"},
        BadSource{"[K]\nfield a.b\n width = ten", "line 3: \"ten\" is not a number"},
        BadSource{"[K]\nfield a.b\n colour = red", "line 3: unknown setting \"colour\""},
        BadSource{"[K]\nfield a.b\n label", "line 3: \"=\" expected in \"label\""},
        BadSource{"[ ]", "line 1: the key is empty"}, BadSource{"[K", "line 1: \"]\" expected"},
        BadSource{"[K]\nobject edit = 1", "line 2: \"edit\" should be a name, \".\" and a name"}));

TEST(DictionaryFiles, WrittenFilesHoldTheRowsTheDictionaryReads) {
  const fs::path folder = ScratchFolder("DictionaryFiles.Written");
  dictionary::WriteDictionaryFiles(dictionary::ParseSource(R"([ORMANDX06]
field cdsMain.TA003
  label = 品号属性
  width = 12
  choice P = P:采购件
  choice M = M:自制件
object edTA006.Hint = 备注
)"),
                                   folder.string(), "CHT");
  auto fields = Load(folder / "DDFDCHT.cds");
  ASSERT_EQ(fields->RecordCount(), 1);
  EXPECT_EQ(fields->FieldByName("MN002")->AsString(), "ORMANDX06");
  EXPECT_EQ(fields->FieldByName("MN003")->AsString(), "cdsMain");
  EXPECT_EQ(fields->FieldByName("MN004")->AsString(), "TA003");
  EXPECT_EQ(fields->FieldByName("MN006")->AsString(), "品号属性");
  EXPECT_EQ(fields->FieldByName("MN007")->AsString(), "12");
  // The source sets only a label, a width and choices, so this column is stored as null, not as
  // empty text or 0.
  EXPECT_TRUE(fields->FieldByName("MN008")->IsNull());
  auto choices = Load(folder / "DDFMCHT.cds");
  ASSERT_EQ(choices->RecordCount(), 2);
  EXPECT_EQ(choices->FieldByName("MP001")->AsString(), fields->FieldByName("MN001")->AsString());
  EXPECT_EQ(choices->FieldByName("MP003")->AsString(), "TA003");
  // Choices are numbered from 1 in source order, and the loaded rows start at the first, so this
  // is choice P.
  EXPECT_EQ(choices->FieldByName("MP004")->AsInteger(), 1);
  EXPECT_EQ(choices->FieldByName("MP006")->AsString(), "P:采购件");
  auto objects = Load(folder / "DDOBJCHT.cds");
  ASSERT_EQ(objects->RecordCount(), 1);
  EXPECT_EQ(objects->FieldByName("MO005")->AsString(), "Hint");
  EXPECT_EQ(objects->FieldByName("MO006")->AsString(), "备注");
}

TEST(DictionaryFiles, TextTooLongForItsColumnNamesTheLineAndWritesNothing) {
  const fs::path folder = ScratchFolder("DictionaryFiles.TooLong");
  // An older file with known text shows whether the writer touches it; the temporary stream closes
  // it at the end of this statement.
  std::ofstream(folder / "DDFDCHT.cds") << "previous";
  const std::string label(300, 'x');
  try {
    dictionary::WriteDictionaryFiles(
        dictionary::ParseSource("[K]\nfield a.b\nfield a.c\n label = " + label), folder.string(),
        "CHT");
    FAIL() << "a 300-byte label was written";
  } catch (const dictionary::SourceError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("line 3: ", 0), 0u) << e.what();
  }
  std::ifstream previous(folder / "DDFDCHT.cds");
  std::string kept;
  previous >> kept;
  EXPECT_EQ(kept, "previous");
  EXPECT_FALSE(fs::exists(folder / "DDFMCHT.cds"));
}

TEST(DictionaryFiles, UnwritableFolderLeavesNoHalfWrittenFiles) {
  // ScratchFolder makes only the parent; "missing" must not exist, since the writer is expected to
  // fail on it and not create it.
  const fs::path folder = ScratchFolder("DictionaryFiles.Unwritable") / "missing";
  EXPECT_ANY_THROW(dictionary::WriteDictionaryFiles(dictionary::ParseSource("[K]\nfield a.b"),
                                                    folder.string(), "CHT"));
  EXPECT_FALSE(fs::exists(folder));
}

TEST(MakeDictionary, ToolWritesThePlanProgramsDictionary) {
  const fs::path folder = ScratchFolder("MakeDictionary.Plan");
  const std::string command = std::string("'") + MAKE_DICTIONARY + "' '" + PLAN_DICTIONARY_SOURCE +
                              "' '" + folder.string() + "' CHT >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto fields = Load(folder / "DDFDCHT.cds");
  EXPECT_EQ(fields->RecordCount(), 13 + 32) << "every head and line field of the plan screen";
  // With the filter on, RecordCount counts just the matching rows: 45 rows shrink to the one for
  // TB021.
  fields->SetFilter("MN004 = 'TB021'");
  fields->SetFiltered(true);
  ASSERT_EQ(fields->RecordCount(), 1);
  EXPECT_EQ(fields->FieldByName("MN002")->AsString(), "ORMANDX06");
  EXPECT_EQ(fields->FieldByName("MN003")->AsString(), "cdsBody1");
  EXPECT_EQ(fields->FieldByName("MN006")->AsString(), "仓库");
  EXPECT_EQ(Load(folder / "DDFMCHT.cds")->RecordCount(), 3);
  EXPECT_EQ(Load(folder / "DDOBJCHT.cds")->RecordCount(), 3);
}

TEST(MakeDictionary, BadSourceFailsWithItsLine) {
  const fs::path folder = ScratchFolder("MakeDictionary.Bad");
  std::ofstream(folder / "bad.txt") << "[K]\nfield a.b\n width = -1\n";
  const std::string command = std::string("'") + MAKE_DICTIONARY + "' '" +
                              (folder / "bad.txt").string() + "' '" + folder.string() +
                              "' CHT 2>'" + (folder / "errors").string() + "'";
  // A shell that cannot start the tool gives a non-zero status too, so the message below is needed
  // to prove that the source was refused.
  EXPECT_NE(std::system(command.c_str()), 0);
  std::ifstream errors(folder / "errors");
  std::string message((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
  EXPECT_NE(message.find("line 3: \"-1\" is not a number"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(folder / "DDFDCHT.cds"));
}

}  // namespace
