// The demo installation: a consistent plan, the same installation for the same options, and
// the one command that writes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "common/HarrowIni.h"
#include "platform/core/Dispatch.h"
#include "platform/midas/SocketConnection.h"
#include "platform/midas/SocketProtocol.h"
#include "platform/win/IniFile.h"
#include "platform/win/Registry.h"
#include "services/appserver/Passwords.h"
#include "services/appserver/Schema.h"
#include "services/appserver/ServerProfile.h"
#include "tests/services/appserver/AppServerFixture.h"

namespace appserver::testing {
namespace {

// Fixture for the checks of a freshly written installation. The rules are put as SQL that counts
// rows, so a failed check reports a number and the rule's name.
class DemoTest : public AppServerTest {
 protected:
  // Opens a connection for this one query and drops it on return, so each count reads what is
  // stored at that moment. The statement must yield a single value.
  int64_t Count(const std::string& sql) {
    auto db = OpenDatabase();
    return QueryValue(*db, sql).AsInt64();
  }
};

// Opening stock and available quantity follow the recalculation down the time line:
// opening = previous available + previous purchase, available = opening + supply - demand.
TEST_F(DemoTest, PlanLinesAddUpDownTheTimeLine) {
  auto db = OpenDatabase();
  // Columns by index: 0 item, 1 opening, 2 available, 3 purchase, 4 supply less demand, 5 the
  // item's stock. The ORDER BY matters: the loop below compares each line with the one before it
  // and needs an item's lines side by side in TB003 order.
  std::vector<Row> lines = QueryRows(
      *db,
      "SELECT TB002, TB006, TB020, TB022, TB007+TB008+TB009+TB010+TB011+TB012+TB013 - "
      "TB014-TB015-TB016-TB017-TB018-TB019, TA008 FROM MRPTB JOIN MRPTA ON TA001 = TB001 AND "
      "TA002 = TB002 ORDER BY TB001, TB002, TB003");
  // One line per item and week. This also stops the test before the loop could pass for want of
  // rows.
  ASSERT_EQ(lines.size(), static_cast<size_t>(options.items * options.weeks));
  std::string item;
  // Both carry over from the previous line of the same item.
  double available = 0, purchase = 0;
  for (const Row& line : lines) {
    double open = line[1].AsDouble();
    // A change of item starts a new chain, so nothing carried over from the item before is used.
    if (line[0].AsString() != item) {
      item = line[0].AsString();
      EXPECT_DOUBLE_EQ(open, line[5].AsDouble()) << item << ": the first line opens with the stock";
    } else {
      // A purchase counts from the next line on, not in its own. With opening 10, net supply 5 and
      // purchase 20, the line's available is 15 and the next line opens with 35.
      EXPECT_DOUBLE_EQ(open, available + purchase) << item;
    }
    EXPECT_DOUBLE_EQ(line[2].AsDouble(), open + line[4].AsDouble()) << item;
    available = line[2].AsDouble();
    purchase = line[3].AsDouble();
  }
}

TEST_F(DemoTest, SplitsDetailsAndCodesAgreeWithTheirLines) {
  struct Check {
    const char* what;
    const char* sql;  // counts the rows that break the rule
  };
  // Each query selects offenders, so 0 is the only good answer. COALESCE turns the sum over no
  // rows into 0: a line with TB022 = 50 and no splits compares 50 with 0 and is counted, where a
  // bare SUM would give Null and hide it.
  const Check checks[] = {
      {"split total differs from the purchase quantity",
       "SELECT COUNT(*) FROM MRPTB WHERE TB022 > 0 AND TB022 <> (SELECT COALESCE(SUM(XC006), 0) "
       "FROM MRPXC "
       "WHERE XC001 = TB001 AND XC002 = TB002 AND XC003 = TB003)"},
      {"splits on a line without purchase",
       "SELECT COUNT(*) FROM MRPXC JOIN MRPTB ON TB001 = XC001 AND TB002 = XC002 AND TB003 = XC003 "
       "WHERE TB022 = 0"},
      {"plan column without its detail rows",
       "SELECT COUNT(*) FROM MRPTB WHERE TB009 <> (SELECT COALESCE(SUM(TC007), 0) FROM MRPTC WHERE "
       "TC001 = TB001 "
       "AND TC002 = TB002 AND TC003 = TB003 AND TC004 = '3') OR TB014 <> (SELECT "
       "COALESCE(SUM(TC007), 0) FROM "
       "MRPTC WHERE TC001 = TB001 AND TC002 = TB002 AND TC003 = TB003 AND TC004 = '7')"},
      {"purchase after the interval date",
       "SELECT COUNT(*) FROM MRPTB WHERE TB022 > 0 AND NOT TB004 <= TB003"},
      {"unknown supplier",
       "SELECT COUNT(*) FROM MRPXC WHERE XC004 NOT IN (SELECT MA001 FROM PURMA)"},
      {"warehouse outside the item's factory",
       "SELECT COUNT(*) FROM MRPTB JOIN MRPTA ON TA001 = TB001 AND TA002 = TB002 WHERE NOT EXISTS "
       "(SELECT 1 FROM CMSMC WHERE MC001 = TB021 AND MC003 = TA004)"},
      {"purchaser who does not purchase",
       "SELECT COUNT(*) FROM MRPTA WHERE TA011 NOT IN (SELECT MK001 FROM CMSMK WHERE MK004 = '4')"},
      {"purchase unit the item does not have",
       "SELECT COUNT(*) FROM MRPTB WHERE TB023 NOT IN (SELECT MB004 FROM INVMB WHERE MB001 = TB002 "
       "UNION "
       "SELECT MD002 FROM INVMD WHERE MD001 = TB002)"},
      {"approved model not valid on the purchase date",
       "SELECT COUNT(*) FROM MRPTB WHERE TB032 <> '' AND NOT EXISTS (SELECT 1 FROM BOMMH WHERE "
       "MH001 = TB002 AND "
       "MH002 = TB032 AND MH003 = TB033 AND MH004 <= TB004)"},
      {"line without a price", "SELECT COUNT(*) FROM MRPTB WHERE TB022 > 0 AND NOT TB028 > 0"},
  };
  // EXPECT rather than ASSERT, so one broken rule does not keep the others from being checked.
  for (const Check& c : checks) EXPECT_EQ(Count(c.sql), 0) << c.what;
  // The split rules that start from MRPXC would hold trivially on an empty table, so there must be
  // some splits.
  EXPECT_GT(Count("SELECT COUNT(*) FROM MRPXC"), 0);
  EXPECT_GT(Count("SELECT COUNT(*) FROM CMSMY WHERE MY003 = 'N'"), 0);
}

// What the later screens look up: print programs, link rules, item documents, price lists
// with breaks, approved models old and new, phrases and a calendar that reaches ahead.
TEST_F(DemoTest, TheScreensFindTheirMastersAndRules) {
  // Unlike the rules above, these carry their own expected count, because some rows ask for
  // presence rather than absence.
  struct Check {
    const char* what;
    const char* sql;
    int64_t expected;
  };
  // Rows expecting 0 count offenders; the link rules and phrases must match their number exactly.
  // The large-order rule starts from each base row (MB009 = 0, MB008 blank) and looks for a row
  // with the same MB001 to MB004, MB009 of at least 5000 and a lower MB005.
  const Check checks[] = {
      {"plan programs without a print program",
       "SELECT COUNT(*) FROM ADMMB WHERE MB001 IN ('ORMANDX06', 'ORMAND06') AND MB003 = ''", 0},
      {"print programs unknown to the program master",
       "SELECT COUNT(*) FROM ADMMB P WHERE MB003 <> '' AND NOT EXISTS (SELECT 1 FROM ADMMB R "
       "WHERE R.MB001 = P.MB003)",
       0},
      {"link rules of each plan program", "SELECT COUNT(*) FROM ADMMR WHERE MR001 = 'ORMANDX06'",
       2},
      {"link rules opening an unknown program",
       "SELECT COUNT(*) FROM ADMMR WHERE NOT EXISTS (SELECT 1 FROM ADMMB WHERE MB001 = MR006)", 0},
      {"price lists in the purchase unit without a large-order break",
       "SELECT COUNT(*) FROM PURMB B JOIN INVMB I ON I.MB001 = B.MB002 AND I.MB006 = B.MB004 "
       "WHERE B.MB009 = 0 AND B.MB008 = '' AND NOT EXISTS (SELECT 1 "
       "FROM PURMB L WHERE L.MB001 = B.MB001 AND L.MB002 = B.MB002 AND L.MB003 = B.MB003 AND "
       "L.MB004 = B.MB004 AND L.MB009 >= 5000 AND L.MB005 < B.MB005)",
       0},
      {"items bought by the box without a price per piece",
       "SELECT COUNT(*) FROM INVMB WHERE MB006 = 'BOX' AND NOT EXISTS (SELECT 1 FROM PURMB WHERE "
       "PURMB.MB002 = INVMB.MB001 AND PURMB.MB004 = 'PCS' AND PURMB.MB001 = INVMB.MB008)",
       0},
      {"current approved models without the expired one before them",
       "SELECT COUNT(*) FROM BOMMH C WHERE MH005 = '' AND NOT EXISTS (SELECT 1 FROM BOMMH O "
       "WHERE O.MH001 = C.MH001 AND O.MH005 = '20231231')",
       0},
      {"phrases of the planner", "SELECT COUNT(*) FROM KeltMP WHERE MP001 = 'planner'", 5},
  };
  for (const Check& c : checks) EXPECT_EQ(Count(c.sql), c.expected) << c.what;
  // Every day of both factories up to the calendar's end is known.
  std::string until = CalendarUntil(options);
  // The end moves with the day of the run: in 2025 it is "20271231".
  EXPECT_EQ(until, std::to_string(core::DecodeDate(core::Date()).year + 2) + "1231");
  // One row for each of the two factories on the last day.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CMSMY WHERE MY002 = '" + until + "'"), 2);
  // The pattern picks 1 October of any year; none of those days may be marked 'Y'.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CMSMY WHERE MY002 LIKE '%1001' AND MY003 = 'Y'"), 0);
  // Builds names such as MAT00001_0001.txt. The fixed zeros fit only one-digit numbers.
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(std::ifstream(files.documentFolder + "/MAT0000" + std::to_string(i) + "_0001.txt"))
        << i;
}

// Every stored value but the password hashes, whose salts are new on every run.
std::string Digest(Database& db) {
  // The text grows table by table in the order of SchemaTables, so two digests are comparable only
  // under the same schema.
  std::string text;
  for (const TableDef& t : SchemaTables()) {
    // Key columns joined for ORDER BY, for example "TB001, TB002, TB003". Sorting by key makes the
    // text independent of the order the rows are stored in. Every table needs at least one key
    // column, or the statement would end after ORDER BY.
    std::string order;
    for (const std::string& k : t.key) order += (order.empty() ? "" : ", ") + k;
    for (const Row& row : QueryRows(db, "SELECT * FROM " + t.name + " ORDER BY " + order)) {
      // The size test comes before the column name is looked up, so a result wider than the
      // definition is still digested and not indexed out of range. The \x1f after each value keeps
      // the pairs "ab","c" and "a","bc" apart.
      for (size_t c = 0; c < row.size(); ++c)
        if (t.name != "KeltMA" || c >= t.columns.size() || t.columns[c].name != "MA004")
          text += core::VarToStr(row[c]) + "\x1f";
      text += "\n";
    }
  }
  // Reduces the text to 64 hex digits, which keeps a failed comparison short, though it does not
  // tell which table differs.
  return midas::HmacSha256Hex("", text);
}

TEST_F(DemoTest, SameOptionsGiveTheSameInstallationAndARunAgainKeepsTheSecret) {
  // Taken before the second run, which writes to the same place.
  std::string first = Digest(*OpenDatabase());
  std::string secret = midas::ReadSecretFile(files.secretFile);
  ASSERT_EQ(secret.size(), 64u);
  // Read now for the same reason: the second run must find these files and leave their contents
  // alone.
  std::map<std::string, std::string> passwords;
  for (const char* user : {"admin", "planner", "buyer", "viewer", "guest"})
    passwords[user] = midas::ReadPasswordFile(DemoPasswordFile(files, user));
  CreateDemoInstallation(options);
  EXPECT_EQ(Digest(*OpenDatabase()), first);
  EXPECT_EQ(midas::ReadSecretFile(files.secretFile), secret);
  // Passwords are kept too, and the database holds only hashes that match them.
  for (const auto& [user, password] : passwords) {
    EXPECT_EQ(password.size(), 24u) << user;
    EXPECT_EQ(midas::ReadPasswordFile(DemoPasswordFile(files, user)), password);
    // Read after the second run, so a hash renewed there must still match the password in the
    // file.
    std::string stored = core::VarToStr(
        QueryValue(*OpenDatabase(), "SELECT MA004 FROM KeltMA WHERE MA001 = ?1", {user}));
    // The password must not appear anywhere inside the stored text, not just differ from it.
    EXPECT_EQ(stored.find(password), std::string::npos) << user;
    EXPECT_TRUE(PasswordMatches(stored, password)) << user;
    // One extra character must fail, which rules out a check that accepts everything or only
    // compares a prefix.
    EXPECT_FALSE(PasswordMatches(stored, password + "x")) << user;
  }
  // A copy with only the seed changed. The differing digest shows that the equality above is not
  // merely a digest that never changes.
  DemoOptions other = options;
  other.seed = options.seed + 1;
  CreateDemoInstallation(other);
  EXPECT_NE(Digest(*OpenDatabase()), first);
}

TEST_F(DemoTest, OneCommandWritesAnInstallationTheServerFindsThroughTheRegistry) {
  std::string folder = ScratchFolder("demo-command");
  // The command's output goes to a file beside the folder, not into the installation being
  // checked.
  std::string command = std::string(ORM_DEMO_EXE) + " --folder " + folder +
                        " --items 5 --weeks 3 --seed 11 --port 23456 > " + folder + ".out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Names the paths expected under the folder; the checks below show that the command wrote to
  // them.
  DemoInstallation made = DemoLayout(folder);
  // The word struct is needed, since the function stat hides the type of the same name.
  struct stat info {};
  ASSERT_EQ(stat(made.secretFile.c_str(), &info), 0);
  // The mask drops the file type and leaves the permission bits: a regular file's mode 0100600
  // becomes 0600, readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(made.passwordFolder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(DemoPasswordFile(made, "planner").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  win::IniFile client(made.clientProfile);
  EXPECT_EQ(client.ReadString("Server Information", "ComputerName", ""), "127.0.0.1");
  EXPECT_EQ(client.ReadInteger("Server Information", "ServerPort", 0), 23456);
  EXPECT_EQ(client.ReadString("Demo", "PasswordFile", ""), DemoPasswordFile(made, "planner"));

  // Must come before the key is opened, so that the lookup goes to the registry file of this
  // installation.
  win::SetRegistryFile(made.registryFile);
  auto key = win::RegistryKey::OpenLocalMachine("Software\\Kelt\\Harrow");
  ASSERT_TRUE(key.has_value());
  // The stored path ends with a backslash. A missing value compares as "" and fails instead of
  // being dereferenced.
  EXPECT_EQ(key->ReadString("ClientPath").value_or(""), made.clientFolder + "\\");
  // The profile's path is not given here but found through the registry, so port 23456 coming back
  // proves the way from the registry to the profile.
  ServerProfile profile = ReadServerProfile(InstalledServerProfilePath());
  EXPECT_EQ(profile.listen.port, 23456);
  EXPECT_EQ(profile.listen.secret, midas::ReadSecretFile(made.secretFile));
  // The embedded default: the class registered from the installation serves the module.
  RegisterInstalledServerClass();
  // Creating by name works only after the registration above.
  core::DispatchPtr server = core::CreateOleObject(kServerClassName);
  core::Variant args = core::VarArrayOf({"ORMANDX06", "planner", "DEMO", "ORMDEMO", "True"});
  EXPECT_EQ(server->Call("Connect", {core::Arg::ByRef(args)}).AsInteger(), 0);
  // Registration and registry file were set through free functions with no object to undo them, so
  // the test puts both back itself.
  core::UnregisterOleClass(kServerClassName);
  win::SetRegistryFile("");
  std::filesystem::remove_all(folder);
}

// MainDBType=POSTGRESQL gives the server its connection, the password kept scrambled in the
// profile; an engine the server does not run on stops it with the cause.
TEST(ServerProfileTest, PostgresSettingsComeFromTheProfileWithTheirPasswordScrambled) {
  std::string folder = ScratchFolder("profile");
  std::string path = folder + "/HarrowS.ini";
  // Each call replaces the whole profile. The temporary stream closes at the end of the statement,
  // so the text is on disk before it is read. The password is written as given; scrambling it is
  // up to the caller.
  auto write = [&](const std::string& type, const std::string& password) {
    std::ofstream(path) << "[DBE Setting]\nMainDBType=" << type
                        << "\nMainDBHost=/run/orm\nMainDBPort=5433\nMainDBName=ORMDEMO\n"
                           "PostgresDatabase=ormdemo_site\nMainUserName=orm\nXXXXXX="
                        << password << "\n";
  };
  write("POSTGRESQL", EncodeSQLSa("pg s3cret"));
  ServerProfile profile = ReadServerProfile(path);
  // Ends the test before the empty optional could be dereferenced below.
  ASSERT_TRUE(profile.config.postgres.has_value());
  const PostgresSettings& pg = *profile.config.postgres;
  EXPECT_EQ(pg.host, "/run/orm");
  EXPECT_EQ(pg.port, "5433");
  // MainDBName and PostgresDatabase hold different names here, so a mix-up of the two would show.
  EXPECT_EQ(pg.serves, "ORMDEMO");
  EXPECT_EQ(pg.database, "ormdemo_site");
  EXPECT_EQ(pg.user, "orm");
  EXPECT_EQ(pg.password, "pg s3cret");
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searches for a part of the password, so a partly readable one is found as well.
  EXPECT_EQ(text.find("s3cret"), std::string::npos);

  // The PostgreSQL lines are still in the file; the type alone decides that they are not used.
  write("SQLITE", "");
  EXPECT_FALSE(ReadServerProfile(path).config.postgres.has_value());
  write("ORACLE", "");
  // A try block instead of EXPECT_THROW, because the message must name the setting and its value.
  try {
    ReadServerProfile(path);
    ADD_FAILURE() << "MainDBType=ORACLE accepted";
  } catch (const core::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("MainDBType=ORACLE"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace appserver::testing
