#pragma once
// A small demo installation in a folder of its own, and server objects connected to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/win/Registry.h"
#include "services/appserver/DemoData.h"
#include "services/appserver/PostgresDatabase.h"
#include "services/appserver/ServerObject.h"
#include "services/appserver/SqliteDatabase.h"

namespace appserver::testing {

inline std::string ScratchFolder(const std::string& name) {
  static std::atomic<int> counter{0};
  const char* work = std::getenv("ORM_TEST_WORK");
  std::filesystem::path root = work && *work ? work : std::filesystem::temp_directory_path();
  std::filesystem::path folder =
      root / (name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

// ORM_TEST_ENGINE=postgres runs the tests on the PostgreSQL cluster that ORM_PG_HOST,
// ORM_PG_PORT and ORM_PG_USER name (scripts/with-postgres.sh starts one); else on SQLite.
inline bool TestsOnPostgres() {
  const char* engine = std::getenv("ORM_TEST_ENGINE");
  return engine && std::string(engine) == "postgres";
}

inline PostgresSettings TestCluster(const std::string& database) {
  auto setting = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  PostgresSettings settings;
  settings.host = setting("ORM_PG_HOST");
  settings.port = setting("ORM_PG_PORT");
  settings.database = database;
  settings.user = setting("ORM_PG_USER");
  return settings;
}

// An empty database of the test's own on the cluster, dropped when the object goes.
// A demo installation in a scratch folder of its own that the registry store points at while
// it lives; both are gone afterwards.
struct ScratchInstallation {
  ScratchInstallation(const std::string& name, int items, int weeks)
      : folder(ScratchFolder(name)), files(Create(folder, items, weeks)) {
    win::SetRegistryFile(files.registryFile);
  }
  ~ScratchInstallation() {
    win::SetRegistryFile("");
    std::filesystem::remove_all(folder);
  }
  ScratchInstallation(const ScratchInstallation&) = delete;
  ScratchInstallation& operator=(const ScratchInstallation&) = delete;

  const std::string folder;
  const DemoInstallation files;

 private:
  static DemoInstallation Create(const std::string& folder, int items, int weeks) {
    DemoOptions options;
    options.folder = folder;
    options.items = items;
    options.weeks = weeks;
    return CreateDemoInstallation(options);
  }
};

class ScratchPostgresDatabase {
 public:
  ScratchPostgresDatabase() {
    static std::atomic<int> counter{0};
    name_ = "orm_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    auto maintenance = Maintenance();
    maintenance->ExecuteScript("DROP DATABASE IF EXISTS " + name_);
    maintenance->ExecuteScript("CREATE DATABASE " + name_);
    ResetCompanyDatabase(*Open());
  }
  ~ScratchPostgresDatabase() {
    try {
      Maintenance()->ExecuteScript("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // The settings of a server whose company database `serves` is this database.
  PostgresSettings Settings(const std::string& serves) const {
    PostgresSettings settings = TestCluster(name_);
    settings.serves = serves;
    return settings;
  }
  std::unique_ptr<Database> Open() const { return OpenPostgresDatabase(TestCluster(name_)); }

 private:
  static std::unique_ptr<Database> Maintenance() {
    return OpenPostgresDatabase(TestCluster("postgres"));
  }
  std::string name_;
};

// An empty database on the tests' engine: a private in-memory SQLite database, or a
// scratch PostgreSQL database dropped with the object.
class ScratchDatabase {
 public:
  ScratchDatabase() {
    if (TestsOnPostgres()) postgres_.emplace();
    db_ = postgres_ ? postgres_->Open() : OpenSqliteDatabase(":memory:");
  }
  Database& operator*() const { return *db_; }
  Database* operator->() const { return db_.get(); }

 private:
  std::optional<ScratchPostgresDatabase> postgres_;  // outlives the connection below
  std::unique_ptr<Database> db_;
};

// Builds one installation per test with a fixed seed; every test starts from the same data.
class AppServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options.folder = ScratchFolder("appserver");
    options.items = 12;
    options.weeks = 4;
    options.seed = 7;
    if (TestsOnPostgres()) {
      postgres.emplace();
      options.postgres = config.postgres = postgres->Settings(options.database);
    }
    files = CreateDemoInstallation(options);
    config.dataFolder = std::filesystem::path(files.databaseFile).parent_path().string();
  }
  void TearDown() override { std::filesystem::remove_all(options.folder); }

  // A server object that Connect accepted for the user and program.
  std::shared_ptr<AppServerObject> Connected(const std::string& user = "planner",
                                             const std::string& program = "ORMANDX06") {
    auto server = std::make_shared<AppServerObject>(config);
    core::Variant args =
        core::VarArrayOf({program, user, options.company, options.database, "True"});
    EXPECT_EQ(server->Call("Connect", {core::Arg::ByRef(args)}).AsInteger(), 0) << user;
    return server;
  }

  // A connection of the test's own to the company database, for checking what is stored.
  std::unique_ptr<Database> OpenDatabase() {
    return postgres ? postgres->Open() : OpenSqliteDatabase(files.databaseFile, false);
  }

  std::optional<ScratchPostgresDatabase> postgres;
  DemoOptions options;
  DemoInstallation files;
  ServerConfig config;
};

}  // namespace appserver::testing

namespace appserver::testing {

// AS_GetRecords on "pvdMain"; recsOut receives the number of rows in the packet.
inline core::Variant Fetch(core::Dispatch& server, int count, int options, int* recsOut = nullptr) {
  core::Variant recs, params, owner;
  core::Variant packet =
      server.Call("AS_GetRecords", {"pvdMain", count, core::Arg::ByRef(recs), options, "",
                                    core::Arg::ByRef(params), core::Arg::ByRef(owner)});
  if (recsOut) *recsOut = recs.AsInteger();
  return packet;
}

inline void Query(core::Dispatch& server, const std::string& condition, const std::string& order) {
  server.Call("AS_DataRequest", {"pvdMain", core::VarArrayOf({condition, order})});
}

// The position of a field in a metadata array, -1 when absent.
inline int FieldIndex(const core::Variant& metadata, const std::string& name) {
  for (int i = 0; i < metadata.ElementCount(); ++i)
    if (metadata[i][0].AsString() == name) return i;
  return -1;
}

}  // namespace appserver::testing
