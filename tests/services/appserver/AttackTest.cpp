// The server program attacked as an unfriendly client on the same network would: sockets
// that never finish the opening, statements and answers without end, a client that never
// reads, names of server tables, text that cannot be read back, wrong passwords and broken
// settings. Every call that could hang runs under a time bound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "platform/midas/SocketConnection.h"
#include "services/appserver/Resolver.h"
#include "tests/services/appserver/DeltaBuilder.h"
#include "tests/services/appserver/ServerProgramTest.h"

namespace appserver::testing {
namespace {

using core::Arg;
using core::VarArrayOf;
using core::Variant;
using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a test can't stretch or
// shrink the bounds checked with it.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class AttackTest : public ServerProgramTest {
 protected:
  // Sets one setting of the profile's [AppServer] section, its last section.
  void SetServerSetting(const std::string& name, const std::string& value) {
    std::ifstream in(files.serverProfile);
    std::string line, text;
    while (std::getline(in, line))
      if (line.rfind(name + "=", 0) != 0) text += line + "\n";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before a server is started with it.
    std::ofstream(files.serverProfile, std::ios::trunc) << text << name << "=" << value << "\n";
  }
  // Raises whatever the remote call raises, so callers that expect a refusal wrap it in ErrorOf.
  Variant Sql(core::Dispatch& remote, const std::string& sql) {
    return remote.Call("GetCounter", {"SimpleSql", VarArrayOf({sql, "", ""})});
  }
  // A signed-in client that asks for 64 answers of a megabyte each and reads none of them.
  std::unique_ptr<RawClient> DeafClient() {
    // The opening is done by hand because a normal client would wait for the answer to each call.
    // After the proof come Connect and then the 64 requests, about 64 MB of answers in all, with
    // no Receive between them. The caller must keep the returned client alive, or its connection
    // no longer holds up the server.
    auto deaf = std::make_unique<RawClient>(server->Port());
    EXPECT_TRUE(deaf->Prove(secret, Password("planner")));
    Variant args = VarArrayOf({"ORMANDX06", "planner", options.company, options.database, "True"});
    deaf->Send(VarArrayOf({"Connect", 0, VarArrayOf({args})}));
    for (int i = 0; i < 64; ++i)
      deaf->Send(VarArrayOf(
          {"GetCounter", 0, VarArrayOf({"SimpleSql", VarArrayOf({"SELECT zeroblob(1000000)"})})}));
    return deaf;
  }
  // The message of the error a call raised ("" when it raised none).
  std::string ErrorOf(const std::function<void()>& call) {
    // Only exceptions derived from std::exception are turned into text; anything else passes
    // through to the caller.
    try {
      call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Runs work on a thread of its own; false when it has not ended within the time, and then
  // the server is killed so that the work ends.
  bool EndsWithin(int seconds, const std::function<void()>& work) {
    // The future is waited on but never read, so work has to leave its results in captured
    // variables, and an exception from it does not reach the caller. On a timeout the kill must
    // come before the second wait: work may be blocked on the server, and even the future's
    // destructor would wait for the thread.
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready) return true;
    server->Kill();
    done.wait();
    return false;
  }
};

TEST_F(AttackTest, SignedInClientGetsInWhile500ConnectionsHangInTheOpening) {
  Start();
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 500; ++i) {
    // The vector keeps each socket open to the end of the test; without it every connection would
    // close at once and nothing would fill the opening. One in ten, 50 of the 500, also sends a
    // single byte, so the server faces both silent clients and half-begun frames.
    held.push_back(std::make_unique<RawClient>(server->Port()));
    if (i % 10 == 0) held.back()->SendBytes(std::string(1, '\0'));  // a frame begun, never ended
  }
  int answer = 0;
  // Both sign-ins happen inside the bound because connecting may hang as well as the call. Each
  // WhatIs answers 1, so 2 shows that both clients got through.
  ASSERT_TRUE(EndsWithin(20, [&] {
    answer = Client()->Call("WhatIs", {"SQLTYPE"}).AsInteger();
    answer += Client("buyer")->Call("WhatIs", {"SQLTYPE"}).AsInteger();
  }));
  EXPECT_EQ(answer, 2);
  EXPECT_TRUE(server->WaitForLog("dropped: too many connections in the opening"));
  EXPECT_TRUE(server->Running());
}

TEST_F(AttackTest, OpeningHasOneDeadlineHoweverSlowlyTheBytesCome) {
  // A timeout that began again with every byte would never run out here. Only a deadline for the
  // opening as a whole closes this connection, and with OpeningSeconds at 2 that has to happen in
  // under 4 s.
  SetServerSetting("OpeningSeconds", "2");
  Start();
  RawClient slow(server->Port());
  ASSERT_TRUE(slow.Receive().has_value());  // the greeting
  Clock::time_point start = Clock::now();
  // The length 4 is given explicitly because the text starts with zero bytes, which would
  // otherwise end it at once. The value 0x64 is 100.
  slow.SendBytes(std::string("\x00\x00\x00\x64", 4));  // a frame of 100 bytes, sent byte by byte
  bool closed = false;
  // The 8 s bound ends the loop when the server never closes the connection, so the test fails
  // with a message instead of hanging.
  while (!closed && SecondsSince(start) < 8) {
    slow.SendBytes("a");
    closed = slow.ClosedByServer(250);
  }
  EXPECT_TRUE(closed) << "the connection was held for 8 s";
  EXPECT_LT(SecondsSince(start), 4.0);
  EXPECT_TRUE(server->WaitForLog("refused: no proof of the secret in time"));
}

TEST_F(AttackTest, StatementPastItsTimeLimitIsStoppedAndTheClientGoesOn) {
  SetServerSetting("StatementSeconds", "1");
  Start();
  core::DispatchPtr remote = Client();
  std::string error;
  Clock::time_point start = Clock::now();
  ASSERT_TRUE(EndsWithin(30, [&] {
    error = ErrorOf([&] {
      // Joining the tables without a condition multiplies their row counts, so the statement runs
      // far beyond the limit of 1 s.
      Sql(*remote, "SELECT COUNT(*) FROM MRPTB a, MRPTB b, MRPTB c, MRPTB d, MRPTB e, $$MRPTB f");
    });
  }));
  // Three bounds are nested: the server's limit of 1 s, this check at 10 s, which leaves room for
  // a slow machine, and the 30 s after which EndsWithin kills the server.
  EXPECT_LT(SecondsSince(start), 10.0);
  EXPECT_NE(error.find("time limit of 1 s"), std::string::npos) << error;
  // Sent over the same connection as the stopped statement, so it also shows that the session
  // survived.
  EXPECT_EQ(Sql(*remote, "SELECT COUNT(*) FROM MRPTA")[0][0].AsInteger(), options.items);
}

TEST_F(AttackTest, AnswersLargerThanAFrameAreRefusedWithAnError) {
  SetServerSetting("MaxFrameBytes", "1048576");
  Start();
  core::DispatchPtr remote = Client();
  struct Case {
    const char* sql;
    const char* error;
  };
  // The limit is 1048576 bytes. The first value fails with an error of its own, before the frame
  // limit is named; the second is a single value over the limit; the third has rows that each fit
  // but add up: five make 1000000 bytes, six make 1200000.
  for (const Case& c : {Case{"SELECT zeroblob(300000000)", "too big"},
                        Case{"SELECT zeroblob(2000000)", "frame limit of 1048576 bytes"},
                        Case{"SELECT MB001, zeroblob(200000) FROM INVMB", "frame limit"}}) {
    std::string error;
    ASSERT_TRUE(EndsWithin(60, [&] { error = ErrorOf([&] { Sql(*remote, c.sql); }); })) << c.sql;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.sql << ": " << error;
  }
  // After three refusals the same connection still delivers an answer that fits.
  EXPECT_EQ(Sql(*remote, "SELECT length(zeroblob(1000))")[0][0].AsInteger(), 1000);
}

TEST_F(AttackTest, SigtermStopsTheServerWhateverItsClientsDo) {
  // Set high so that the statement limit cannot end the endless query first; what ends it must be
  // the stop.
  SetServerSetting("StatementSeconds", "120");
  Start();
  // One client asks for megabytes and never reads them ...
  std::unique_ptr<RawClient> deaf = DeafClient();
  // ... another runs a statement without end.
  core::DispatchPtr busy = Client("buyer");
  // Declared after busy, so it is destroyed first, and its destructor waits for the thread that
  // still uses busy.
  auto endless = std::async(std::launch::async, [&] {
    return ErrorOf(
        [&] { Sql(*busy, "SELECT COUNT(*) FROM MRPTB a, MRPTB b, MRPTB c, MRPTB d, MRPTB e"); });
  });
  // Gives the server time to be deep in both the unread answers and the statement before the
  // signal comes.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Clock::time_point start = Clock::now();
  EXPECT_TRUE(server->Stop()) << "it did not end by itself on SIGTERM";
  EXPECT_LT(SecondsSince(start), 5.0);
  // The busy client's call must come back with an error rather than an empty message, which
  // ErrorOf gives for a call that succeeded.
  EXPECT_FALSE(endless.get().empty());
  std::string log = server->Log();
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
  EXPECT_EQ(log.find("without waiting"), std::string::npos) << log;
}

TEST_F(AttackTest, ClientThatDoesNotTakeItsAnswerIsClosedAndOthersGoOn) {
  SetServerSetting("SendSeconds", "1");
  Start();
  // Held until the end of the test, so the connection has to be closed from the server's side, not
  // by the client going away.
  std::unique_ptr<RawClient> deaf = DeafClient();
  EXPECT_TRUE(server->WaitForLog("closed: it did not take its answer", 15000));
  EXPECT_EQ(Client("buyer")->Call("WhatIs", {"SQLTYPE"}).AsInteger(), 1);
}

TEST_F(AttackTest, ServerTablesAreOutOfReachOfQueryMaxSeq) {
  Start();
  core::DispatchPtr remote = Client();
  auto next = [&](const std::string& table, const std::string& fields, const Variant& keys) {
    // ByRef needs variables that outlive the call, so every argument gets a named Variant,
    // including the last, which receives the answer.
    Variant t = table, f = fields, k = keys, d = "", program = "ORMANDX06", db = "", result;
    bool ok = remote
                  ->Call("QueryMaxSeq", {Arg::ByRef(t), Arg::ByRef(f), Arg::ByRef(k), Arg::ByRef(d),
                                         Arg::ByRef(program), Arg::ByRef(db), Arg::ByRef(result)})
                  .AsBoolean();
    return ok ? result.AsString() : std::string("refused");
  };
  // The refusal must not depend on the spelling: SQLite matches table names without regard to
  // case, so keltma reaches the same table as KeltMA.
  EXPECT_EQ(next("KeltMA", "MA001,MA004", VarArrayOf({"admin"})), "refused");
  EXPECT_EQ(next("keltma", "MA001,MA003", VarArrayOf({"admin"})), "refused");
  EXPECT_EQ(next("KeltQD", "QD001,QD002", VarArrayOf({"KeltMA"})), "refused");
  // The counterpart: an ordinary table is answered through the same call, so the refusals above
  // come from the table and not from the way the arguments are passed.
  EXPECT_NE(next("PURTH", "TH001,TH002", VarArrayOf({"D1", ""})), "refused");
}

TEST_F(AttackTest, TextThatIsNotUtf8IsAReconcileErrorNamingTheField) {
  Start();
  core::DispatchPtr remote = Client();
  Variant packet = Fetch(*remote, -1, midas::kReset | midas::kGetMetadata);
  const Variant& items = packet[1];
  const Variant& item = packet[2][0];
  std::string batch = Value(items, item, "TA001").AsString();
  std::string code = Value(items, item, "TA002").AsString();
  // Reads the row from the database itself, text and FLAG joined as text|flag, so one comparison
  // shows that neither was changed.
  auto stored = [&] {
    return core::VarToStr(QueryValue(*OpenDatabase(),
                                     "SELECT TA006 || '|' || FLAG FROM MRPTA WHERE TA001 = ?1 "
                                     "AND TA002 = ?2",
                                     {batch, code}));
  };
  std::string before = stored();
  int flag = Value(items, item, "FLAG").AsInteger();
  // Five ways to break UTF-8: bytes that never occur in it, an overlong form of the slash (0xC0
  // 0xAF gives 0x2F), the surrogate U+D800, a continuation byte with no lead, and a three-byte
  // character cut after two.
  for (const char* bad :
       {"\xff\xfe", "over\xc0\xaflong", "\xed\xa0\x80 surrogate", "GBK \xb2", "\xe9\x87"}) {
    // Starts at -1 so that a count that was never filled in cannot pass for 0 or 1.
    int errors = -1;
    Variant result = Apply(
        *remote, Delta(items, {ModifiedRow(items, item, {{"TA006", bad}, {"FLAG", flag + 1}})}), 0,
        &errors);
    ASSERT_EQ(errors, 1) << bad;
    EXPECT_EQ(result[0][2].AsInteger(), kInvalidValue);
    EXPECT_NE(core::VarToStr(result[0][1]).find("TA006"), std::string::npos)
        << core::VarToStr(result[0][1]);
    EXPECT_EQ(stored(), before);
  }
  int errors = -1;
  // The same change with readable text goes through. The flag read at the start is still right,
  // since none of the refused rows was stored.
  Apply(*remote,
        Delta(items, {ModifiedRow(items, item, {{"TA006", "可读的文字"}, {"FLAG", flag + 1}})}), 0,
        &errors);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(stored(), "可读的文字|" + std::to_string(flag + 1));
}

TEST_F(AttackTest, WrongPasswordIsRefusedAndLoggedWithoutThePassword) {
  Start();
  struct Case {
    const char* user;
    std::string password;
    int answer;
  };
  std::string guess = "not-the-password-4711";
  // The third case gives a password that is valid, but for another user. An unknown user gets an
  // answer different from that for a wrong password.
  for (const Case& c :
       {Case{"planner", guess, kConnectWrongPassword}, Case{"planner", "", kConnectWrongPassword},
        Case{"viewer", Password("planner"), kConnectWrongPassword},
        Case{"nobody", guess, kConnectUnknownUser},
        Case{"buyer", Password("buyer"), kConnectAccepted}}) {
    core::DispatchPtr remote;
    midas::SocketOptions socket = SocketOf("planner");
    socket.password = c.password;
    EXPECT_EQ(ConnectOver(remote, c.user, socket), c.answer) << c.user;
    if (c.answer != kConnectAccepted) {
      // A refused sign-in must leave a connection on which other calls fail too, not just an
      // answer the client could ignore.
      EXPECT_THROW(remote->Call("SvrData"), core::EOleException) << c.user;
    }
  }
  EXPECT_TRUE(server->WaitForLog("refused: user planner did not give the right password"));
  EXPECT_TRUE(server->WaitForLog("refused: user viewer did not give the right password"));
  // Read after both waits, so the refusals are already in the log when it is searched. The
  // planner's real password was sent in the viewer case, so its absence is checked as well.
  std::string log = server->Log();
  EXPECT_EQ(log.find(guess), std::string::npos) << log;
  EXPECT_EQ(log.find(Password("planner")), std::string::npos) << log;
  // In-process use reads the database directly and needs no password.
  EXPECT_TRUE(Connected("planner")->Connected());
}

TEST_F(AttackTest, PasswordFileNamedByTheEnvironmentSignsInAndMustBeTheOwnersOnly) {
  Start();
  std::string file = DemoPasswordFile(files, "planner");
  setenv("ORM_MIDAS_PASSWORD_FILE", file.c_str(), 1);
  midas::SocketOptions socket = SocketOf("planner");
  // With no password in the options, the file named by the environment variable is what signs the
  // client in.
  socket.password.reset();
  core::DispatchPtr remote;
  EXPECT_EQ(ConnectOver(remote, "planner", socket), kConnectAccepted);
  // 0640 adds read access for the group, which is enough for the client to refuse the file while
  // opening the channel.
  chmod(file.c_str(), 0640);
  EXPECT_THROW(midas::SocketChannel::Open(socket), midas::ESocketError);
  // The environment belongs to the whole process, so a variable left set would reach the tests
  // that run after this one.
  unsetenv("ORM_MIDAS_PASSWORD_FILE");
}

TEST_F(AttackTest, BrokenSettingsStopTheStartWithTheirRealCause) {
  std::string registry = options.folder + "/broken.reg";
  // The value lacks its closing quote, which makes the export unreadable.
  std::ofstream(registry) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Kelt\\Harrow]\n"
                             "\"ServerPath\"=\"unclosed\n";
  EXPECT_EQ(RunServerToExit({}, logFile, {"ORM_REGISTRY=" + registry}), 1);
  EXPECT_NE(ServerProcess::ReadLog(logFile).find("is not a valid registry export"),
            std::string::npos)
      << ServerProcess::ReadLog(logFile);

  SetServerSetting("ListenPort", "99999");
  EXPECT_EQ(RunServerToExit({"--profile", files.serverProfile}, logFile), 1);
  EXPECT_NE(ServerProcess::ReadLog(logFile).find("ListenPort=99999"), std::string::npos);
  // The same bad port ends with code 2 when it comes from the command line and with 1 when it
  // comes from the profile.
  EXPECT_EQ(RunServerToExit({"--profile", files.serverProfile, "--port", "99999"}, logFile), 2);
  // Puts a usable port back, so that the next failure can only come from the secret and the last
  // start can succeed.
  SetServerSetting("ListenPort", "0");

  // Sixteen characters, half of the 32 bytes required.
  std::ofstream(files.secretFile, std::ios::trunc) << "0123456789abcdef\n";
  EXPECT_EQ(RunServerToExit({"--profile", files.serverProfile}, logFile), 1);
  EXPECT_NE(ServerProcess::ReadLog(logFile).find("shorter than 32 bytes"), std::string::npos);

  // A secret others may read still works, with a warning.
  std::ofstream(files.secretFile, std::ios::trunc) << std::string(64, 'k') << "\n";
  chmod(files.secretFile.c_str(), 0644);
  // Clients prove the fixture's secret, so it has to follow the file or the call at the end would
  // be refused.
  secret = std::string(64, 'k');
  Start();
  EXPECT_TRUE(server->WaitForLog("warning: the secret file " + files.secretFile +
                                 " can be read by other users"));
  EXPECT_EQ(Client()->Call("WhatIs", {"SQLTYPE"}).AsInteger(), 1);
}

}  // namespace
}  // namespace appserver::testing
