/*
 * Saves and loads grid views through real files of a scratch installation and checks both sides:
 * the exact bytes written, and the field order and widths that come back. A test builds a fresh
 * in-memory dataset, changes field positions or widths or writes a view file by hand, then calls
 * the save or load and compares. Expected values lean on the field list and default widths set up
 * by the fixture, so a change there shifts most of the results below.
 */
#include "data/GridViews.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/db/ClientDataSet.h"
#include "tests/common/Installation.h"

namespace {

// A client installation in D:\App and a plan line dataset with four fields.
class GridViews : public Installation {
 protected:
  // ClientPath is the one registry value most tests need: with no profile naming another folder,
  // views go to c_Data below it.
  void SetUp() override {
    Installation::SetUp();
    WriteRegistry({{"ClientPath", "D:\\App"}});
  }

  // String fields start with their size as display width and the float field with 10, so an
  // untouched dataset has widths 4, 11, 10, 8.
  static core::Owned<db::TClientDataSet> Lines(const std::string& name) {
    auto lines = core::MakeOwned<db::TClientDataSet>(nullptr);
    lines->SetName(name);
    lines->FieldDefs().Add("TB001", db::TFieldType::String, 4);
    lines->FieldDefs().Add("TB002", db::TFieldType::String, 11);
    lines->FieldDefs().Add("TB003", db::TFieldType::Float);
    lines->FieldDefs().Add("TB004", db::TFieldType::String, 8);
    lines->CreateDataSet();
    return lines;
  }

  static std::vector<std::string> Order(const db::TDataSet& dataSet) {
    std::vector<std::string> names;
    for (const db::TField* field : dataSet.FieldList()) names.push_back(field->FieldName());
    return names;
  }
  static std::vector<int> Widths(const db::TDataSet& dataSet) {
    std::vector<int> widths;
    for (const db::TField* field : dataSet.FieldList()) widths.push_back(field->DisplayWidth());
    return widths;
  }

  // The file of a view as it lies on disk below the mapped drive.
  std::string ViewFileOnDisk(const std::string& relative) {
    std::string bytes;
    const auto path = DriveFolder('D') / relative;
    // The marker keeps a file that was never created apart from one that is empty.
    if (!std::filesystem::exists(path)) return "<missing>";
    win::ReadWholeFile(path.string(), bytes);
    return bytes;
  }
};

TEST_F(GridViews, SectionNamesOfLineDatasetsCarryTheGridIndex) {
  struct Case {
    const char* name;
    int index;
    const char* section;
  };
  // The index is appended only when it is not negative and the name contains "cdsBody", in any
  // letter case and at any place, as qryCdsBodyX shows. cdsMain therefore keeps one section for
  // every index.
  const Case cases[] = {
      {"cdsBody1", 2, "cdsBody1_2"}, {"cdsBody1", 0, "cdsBody1_0"},
      {"cdsBody1", -1, "cdsBody1"},  {"cdsbody2", 1, "cdsbody2_1"},
      {"cdsMain", 2, "cdsMain"},     {"qryCdsBodyX", 3, "qryCdsBodyX_3"},
  };
  for (const Case& c : cases) {
    const auto lines = Lines(c.name);
    EXPECT_EQ(GridViewSection(*lines, c.index), c.section) << c.name << " " << c.index;
  }
}

TEST_F(GridViews, SavedViewListsEveryFieldWithPositionAndWidth) {
  const auto lines = Lines("cdsBody1");
  // A hidden field must still get its line, or its position would be lost on the next load.
  lines->FieldByName("TB004")->SetVisible(false);
  lines->FieldByName("TB003")->SetDisplayWidth(14);
  lines->FieldByName("TB002")->SetIndex(0);

  SaveGridView("ORMANDX06C", lines.get(), 2);

  EXPECT_EQ(ViewFileOnDisk("App/c_Data/ORMANDX06C.ugs"),
            "[cdsBody1_2]\r\nTB002=0;11\r\nTB001=1;4\r\nTB003=2;14\r\nTB004=3;8\r\n");
}

TEST_F(GridViews, SavingReplacesOnlyTheDatasetsOwnSection) {
  // The old header differs in case yet counts as the same section: it is rewritten where it stood,
  // in the dataset's spelling, and TBOLD goes because no such field exists. cdsBody1_2 merely
  // starts with the same name and must survive.
  WriteFile("D:\\App\\c_Data\\ORMANDX06C.ugs",
            "[cdsMain]\r\nTA001=1;10\r\n\r\n[CDSBODY1]\r\nTB001=3;2\r\nTBOLD=0;1\r\n"
            "[cdsBody1_2]\r\nTB001=0;9\r\n");
  const auto lines = Lines("cdsBody1");
  SaveGridView("ORMANDX06C", lines.get(), -1);
  EXPECT_EQ(ViewFileOnDisk("App/c_Data/ORMANDX06C.ugs"),
            "[cdsMain]\r\nTA001=1;10\r\n\r\n"
            "[cdsBody1]\r\nTB001=0;4\r\nTB002=1;11\r\nTB003=2;10\r\nTB004=3;8\r\n"
            "[cdsBody1_2]\r\nTB001=0;9\r\n");
}

TEST_F(GridViews, RestoredViewGivesBackOrderAndWidths) {
  {
    const auto lines = Lines("cdsBody1");
    // Moves act at once: TB004 to 0 gives TB004, TB001, TB002, TB003, then TB003 to 1 gives TB004,
    // TB003, TB001, TB002.
    lines->FieldByName("TB004")->SetIndex(0);
    lines->FieldByName("TB001")->SetDisplayWidth(6);
    lines->FieldByName("TB003")->SetIndex(1);
    SaveGridView("ORMANDX06C", lines.get(), 0);
  }
  const auto fresh = Lines("cdsBody1");
  LoadGridView("ORMANDX06C", fresh.get(), 0);
  EXPECT_EQ(Order(*fresh), (std::vector<std::string>{"TB004", "TB003", "TB001", "TB002"}));
  EXPECT_EQ(Widths(*fresh), (std::vector<int>{8, 10, 6, 11}));

  const auto other = Lines("cdsBody1");
  LoadGridView("ORMANDX06C", other.get(), 1);
  EXPECT_EQ(Order(*other), (std::vector<std::string>{"TB001", "TB002", "TB003", "TB004"}))
      << "another grid index has no view yet";
}

TEST_F(GridViews, LoadingMovesFieldsInFileOrder) {
  // Each key moves its field at once, so later keys see the order earlier keys made.
  WriteFile("D:\\App\\c_Data\\V.ugs", "[cdsMain]\r\nTB004=0;5\r\nTB001=3;7\r\n");
  const auto lines = Lines("cdsMain");
  // TB004 goes to the front first, giving TB004, TB001, TB002, TB003; TB001 then moves to position
  // 3, behind TB003.
  LoadGridView("V", lines.get(), -1);
  EXPECT_EQ(Order(*lines), (std::vector<std::string>{"TB004", "TB002", "TB003", "TB001"}));
  EXPECT_EQ(lines->FieldByName("TB004")->DisplayWidth(), 5);
  EXPECT_EQ(lines->FieldByName("TB001")->DisplayWidth(), 7);
}

TEST_F(GridViews, MalformedValuesLeaveTheirFieldAlone) {
  // A value counts only as a whole: had "1;-3" applied its position alone, TB001 would end up
  // behind TB002. TB009 names no field and is passed over.
  for (const char* value : {"", "x;5", "1", "1;2;3", "-1;5", "2;", ";4", "1;-3", "1.5;4"}) {
    WriteFile("D:\\App\\c_Data\\V.ugs",
              std::string("[cdsMain]\r\nTB001=") + value + "\r\nTB009=0;3\r\nTB003=0;12\r\n");
    const auto lines = Lines("cdsMain");
    LoadGridView("V", lines.get(), -1);
    SCOPED_TRACE(value);
    EXPECT_EQ(lines->FieldByName("TB001")->DisplayWidth(), 4);
    EXPECT_EQ(Order(*lines), (std::vector<std::string>{"TB003", "TB001", "TB002", "TB004"}))
        << "the good key after the bad one still applies";
  }
}

TEST_F(GridViews, PositionsBeyondTheFieldsGoLast) {
  // With four fields the highest position is 3, so 99 is cut down to that instead of the key being
  // dropped.
  WriteFile("D:\\App\\c_Data\\V.ugs", "[cdsMain]\r\nTB001=99;4\r\n");
  const auto lines = Lines("cdsMain");
  LoadGridView("V", lines.get(), -1);
  EXPECT_EQ(Order(*lines), (std::vector<std::string>{"TB002", "TB003", "TB004", "TB001"}));
}

TEST_F(GridViews, FolderComesFromTheProfile) {
  WriteFile("D:\\App\\HarrowC.ini", "[Client Components]\r\nGridViewDataPath=E:\\Views\r\n");
  // The profile value has no trailing backslash; the folder always ends in one, so a file name can
  // be appended directly.
  EXPECT_EQ(GridViewFolder(), "E:\\Views\\");
  const auto lines = Lines("cdsMain");
  SaveGridView("ORMANDX06C", lines.get(), -1);
  EXPECT_TRUE(std::filesystem::exists(DriveFolder('E') / "Views" / "ORMANDX06C.ugs"));

  // Moving TB004 to the front first makes the load prove itself: TB001 returns to position 0 only
  // if the file is read from the same folder.
  lines->FieldByName("TB004")->SetIndex(0);
  LoadGridView("ORMANDX06C", lines.get(), -1);
  EXPECT_EQ(lines->Fields(0)->FieldName(), "TB001");
}

TEST_F(GridViews, PerUserProfileKeepsPerUserViews) {
  // ProfileType 1 makes the profile come from the user's own folder under Profile, here li. Its
  // path already ends in a backslash and must not gain a second.
  WriteRegistry({{"ClientPath", "D:\\App"}, {"ProfileType", "1"}});
  setenv("ORM_USER_NAME", "li", 1);
  WriteFile("D:\\App\\Profile\\li\\HarrowC.ini",
            "[Client Components]\r\nGridViewDataPath=D:\\App\\Profile\\li\\Views\\\r\n");
  EXPECT_EQ(GridViewFolder(), "D:\\App\\Profile\\li\\Views\\");
}

TEST_F(GridViews, DatasetWithoutNameIsNeitherSavedNorLoaded) {
  const auto lines = Lines("");
  // The save has to come before the file is written by hand, since the check is that it creates
  // none.
  SaveGridView("ORMANDX06C", lines.get(), -1);
  EXPECT_EQ(ViewFileOnDisk("App/c_Data/ORMANDX06C.ugs"), "<missing>");
  WriteFile("D:\\App\\c_Data\\ORMANDX06C.ugs", "[]\r\nTB004=0;5\r\n");
  LoadGridView("ORMANDX06C", lines.get(), -1);
  EXPECT_EQ(lines->Fields(0)->FieldName(), "TB001");
}

TEST_F(GridViews, UnwritableFolderIsReported) {
  // The configured folder is taken by a file of that name.
  WriteFile("D:\\App\\HarrowC.ini", "[Client Components]\r\nGridViewDataPath=D:\\App\\Busy\r\n");
  // A plain file occupies the folder's path, so neither the folder nor a view inside it can be
  // created.
  WriteFile("D:\\App\\Busy", "not a folder");
  const auto lines = Lines("cdsMain");
  try {
    SaveGridView("ORMANDX06C", lines.get(), -1);
    FAIL() << "the save claimed success";
  } catch (const core::EInOutError& error) {
    // The message must carry the full path of the view file, so the user can tell which place
    // failed.
    EXPECT_NE(std::string(error.what()).find("D:\\App\\Busy\\ORMANDX06C.ugs"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(ViewFileOnDisk("App/Busy"), "not a folder");
}

}  // namespace
