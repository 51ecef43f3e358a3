/*
 * Runs the alert log writers against real files and compares the bytes they leave behind. The
 * fixture names the client folder in a test registry and fixes the clock, so file names and stamps
 * are known in advance. Registry and XDG_STATE_HOME have to be set before a writer is called,
 * since they decide which folder receives the log. Reports are split back into entries without
 * their stamps before they are compared.
 */
#include "common/AlertLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/win/Paths.h"
#include "platform/win/System.h"
#include "tests/common/Installation.h"

namespace {

namespace fs = std::filesystem;

std::string ReadNative(const fs::path& file) {
  // Binary mode keeps the CR LF pairs. A file that cannot be opened yields an empty string, so a
  // missing log shows as a failed comparison, not as an exception.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The texts of a report log's lines, each without its "[date time] " stamp. Lines end in
// CR LF; a report line may itself hold a CR LF.
std::vector<std::string> ReportTexts(const std::string& content, const std::string& stamp) {
  std::vector<std::string> texts;
  // A stamp starts an entry only right after a CR LF, so a line break inside an entry does not
  // split it. The CR LF put before the content lets the first entry match too.
  const std::string prefix = "\r\n[" + stamp + "] ";
  std::string rest = "\r\n" + content;
  size_t at = 0;
  while ((at = rest.find(prefix, at)) != std::string::npos) {
    const size_t start = at + prefix.size();
    size_t next = rest.find(prefix, start);
    size_t end = (next == std::string::npos ? rest.size() : next);
    texts.push_back(rest.substr(start, end - start));
    // Resumes on the prefix just found, not behind it, because that prefix opens the next entry.
    at = end;
  }
  // The content ends with the last line's CR LF, which the split leaves on the last text.
  if (!texts.empty() && texts.back().size() >= 2) texts.back().resize(texts.back().size() - 2);
  return texts;
}

class AlertLogTest : public Installation {
 protected:
  void SetUp() override {
    Installation::SetUp();
    WriteRegistry({{"ClientPath", "D:\\App\\"}});
    // The last argument is milliseconds: 42 appears as ":042" in WriteAlert's stamps and is absent
    // from WriteAlertLine's.
    FixClock(2024, 3, 5, 9, 30, 15, 42);
  }

  // Points the user's state folder at a folder of the test; TearDown puts the old one back.
  void SetStateHome(const fs::path& folder) {
    // The value is copied before setenv, which may invalidate getenv's pointer. Call this at most
    // once in a test: a second call would save the test's own folder as the old value.
    const char* old = std::getenv("XDG_STATE_HOME");
    savedStateHome_ = old ? std::optional<std::string>(old) : std::nullopt;
    stateHomeSet_ = true;
    setenv("XDG_STATE_HOME", folder.string().c_str(), 1);
  }
  // The environment belongs to the whole process, so a changed variable would leak into later
  // tests. With no saved value, stateHomeSet_ tells a variable that was unset before from one that
  // was not touched.
  void TearDown() override {
    if (savedStateHome_)
      setenv("XDG_STATE_HOME", savedStateHome_->c_str(), 1);
    else if (stateHomeSet_)
      unsetenv("XDG_STATE_HOME");
    Installation::TearDown();
  }
  bool stateHomeSet_ = false;
  std::optional<std::string> savedStateHome_;

  // The day's report log below the client folder, as lines without their stamps.
  std::vector<std::string> ReportLines() {
    return ReportTexts(ReadNative(DriveFolder('D') / "App/Log/Alert_Marlock_20240305.log"),
                       "2024/03/05 09:30:15");
  }
};

TEST_F(AlertLogTest, WriteAlertAppendsStampedLineToDailyFileBelowClientFolder) {
  // The percent sign must reach the file as plain text, not act as a format.
  ASSERT_TRUE(WriteAlert("Class RadicalCF-461", "Record is locked by 100% of users", "D"));
  ASSERT_TRUE(WriteAlert("Class RadicalCF-461", "second", "D"));
  // "D:\App\" + "\Log": the doubled separator is accepted.
  const fs::path file = DriveFolder('D') / "App/Log/Alert_Class RadicalCF-461_20240305.log";
  EXPECT_EQ(ReadNative(file),
            "[2024/03/05 09:30:15:042] Record is locked by 100% of users\r\n"
            "[2024/03/05 09:30:15:042] second\r\n");
  EXPECT_EQ(ReadFile("D:\\App\\\\Log\\Alert_Class RadicalCF-461_20240305.log"), ReadNative(file));
}

TEST_F(AlertLogTest, WriteAlertNamesFileByKindAndName) {
  struct Case {
    std::string name, kind, file;
  };
  // D, M and Y cut the date to 20240305, 202403 and 2024. The other kinds, lower-case "m" among
  // them, get the daily name.
  const std::vector<Case> cases = {
      {"BaseCF-484", "D", "Alert_BaseCF-484_20240305.log"},
      {"BaseCF-484", "M", "Alert_BaseCF-484_202403.log"},
      {"BaseCF-484", "Y", "Alert_BaseCF-484_2024.log"},
      {"BaseCF-484", "X", "Alert_BaseCF-484_20240305.log"},
      {"BaseCF-484", "", "Alert_BaseCF-484_20240305.log"},
      {"BaseCF-484", "m", "Alert_BaseCF-484_20240305.log"},
      {"ormand.x06", "D", "Alert_ormand.x06_20240305"},  // a name with "." gets no extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " kind " + c.kind);
    ASSERT_TRUE(WriteAlert(c.name, "m", c.kind));
    EXPECT_TRUE(fs::is_regular_file(DriveFolder('D') / "App/Log" / c.file));
  }
}

TEST_F(AlertLogTest, WriteAlertFallsBackToServerFolderThenTheUsersStateFolder) {
  // The server folder has no closing backslash here, and the log still lands in Srv/Log.
  WriteRegistry({{"ClientPath", ""}, {"ServerPath", "E:\\Srv"}});
  ASSERT_TRUE(WriteAlert("knlBase-103", "server side", "D"));
  EXPECT_EQ(ReadNative(DriveFolder('E') / "Srv/Log/Alert_knlBase-103_20240305.log"),
            "[2024/03/05 09:30:15:042] server side\r\n");

  win::SetRegistryFile((root_ / "missing.reg").string());
  SetStateHome(root_ / "state");
  ASSERT_TRUE(WriteAlert("knlBase-103", "no registry", "D"));
  EXPECT_EQ(ReadNative(root_ / "state/ormandx06/Log/Alert_knlBase-103_20240305.log"),
            "[2024/03/05 09:30:15:042] no registry\r\n");
}

TEST_F(AlertLogTest, WritersReturnFalseWhenTheFileCannotBeWritten) {
  // A plain file where the log folder should be: the folder cannot be created.
  WriteFile("D:\\App\\Log", "not a folder");
  EXPECT_FALSE(WriteAlert("BaseCF-484", "lost", "D"));
  EXPECT_FALSE(WriteAlertLine("lost"));
}

TEST_F(AlertLogTest, WriteAlertLineUsesShortDateAndLongTime) {
  ASSERT_TRUE(WriteAlertLine("plain 50% text"));
  EXPECT_EQ(ReadNative(DriveFolder('D') / "App/Log/Alert_Marlock_20240305.log"),
            "[2024/03/05 09:30:15] plain 50% text\r\n");
}

TEST_F(AlertLogTest, AlertFolderFallsBackToTheUsersStateFolderNotTheTemporaryFolder) {
  win::SetRegistryFile((root_ / "missing.reg").string());
  SetStateHome(root_ / "state");
  // GetInstallFolder stops at the registry and stays empty, while GetAlertFolder goes on to the
  // state folder and closes even this native path with a backslash.
  EXPECT_EQ(GetInstallFolder(), "");
  EXPECT_EQ(GetAlertFolder(), (root_ / "state/ormandx06").string() + "\\");
  ASSERT_TRUE(WriteAlertLine("in state"));
  EXPECT_EQ(ReadNative(root_ / "state/ormandx06/Log/Alert_Marlock_20240305.log"),
            "[2024/03/05 09:30:15] in state\r\n");
}

TEST_F(AlertLogTest, InstallFolderPrefersClientPath) {
  WriteRegistry({{"ClientPath", "D:\\App"}, {"ServerPath", "E:\\Srv"}});
  EXPECT_EQ(GetInstallFolder(), "D:\\App");
  WriteRegistry({{"ServerPath", "E:\\Srv"}});
  EXPECT_EQ(GetInstallFolder(), "E:\\Srv");
  EXPECT_EQ(GetAlertFolder(), "E:\\Srv");
}

TEST_F(AlertLogTest, ReportWithoutPlaceOrExceptionIsHeaderAndNote) {
  // A blank place gives 68 dashes in one piece and a blank note gives no line. The second call's
  // note keeps its trailing blanks.
  ReportException(nullptr, "  ", "  ");
  ReportException(nullptr, "", "check  ");
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{std::string(68, '-'), std::string(68, '-'),
                                                     "Programer Message: check  "}));
}

TEST_F(AlertLogTest, ReportOfEngineErrorNumbersEachEntry) {
  // Code 0xFFFF must come out as 65535, not -1, and the percent signs must survive. Entries are
  // numbered from 01 in list order, then come their count and the note.
  const core::EDBEngineError error("engine",
                                   {{101, "first"}, {0xFFFF, "second 100%"}, {7, "third %s"}});
  ReportException(&error, "Class knlRadical-311", "note");
  const std::string dashes(34, '-');
  EXPECT_EQ(ReportLines(), (std::vector<std::string>{
                               dashes + " on Class knlRadical-311 " + dashes,
                               "讯息信息:", "EDBEngineError Error 01: Code: 101, Message: first",
                               "EDBEngineError Error 02: Code: 65535, Message: second 100%",
                               "EDBEngineError Error 03: Code: 7, Message: third %s",
                               "ErrorMessage Count: 3", "Programer Message: note"}));
}

TEST_F(AlertLogTest, ReportNamesTheExceptionKind) {
  struct Case {
    std::string name;
    std::function<void()> raise;
    std::string errorLine;
  };
  // Exceptions with a code give one numbered line. The others name their class and put the message
  // after a CR LF inside the same entry, which ReportTexts keeps together.
  const std::vector<Case> cases = {
      {"win32", [] { throw core::EWin32Error("access denied", 5); },
       "EWin32Error Error 01: Code: 5, Message: access denied"},
      {"io", [] { throw core::EInOutError("disk full", 112); },
       "EInOutError Error 01: Code: 112, Message: disk full"},
      {"platform", [] { throw core::EConvertError("'%d' at 50%"); },
       "Exception is EConvertError\r\nMessage 01: '%d' at 50%"},
      {"standard", [] { throw std::runtime_error("plain %s"); },
       "Exception is std::runtime_error\r\nMessage 01: plain %s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports are appended, so without this the lines of the case before would be compared again.
    fs::remove(DriveFolder('D') / "App/Log/Alert_Marlock_20240305.log");
    try {
      c.raise();
    } catch (const std::exception& e) {
      // The static type here is std::exception, so the class names expected below have to come
      // from the object's real type.
      ReportException(&e, "BaseCF-484", "");
    }
    const std::string dashes(34, '-');
    EXPECT_EQ(ReportLines(),
              (std::vector<std::string>{dashes + " on BaseCF-484 " + dashes,
                                        "讯息信息:", c.errorLine, "ErrorMessage Count: 1"}));
  }
}

}  // namespace
