/*
 * Checks how a command line is parsed into bound variables and what the parser answers when it
 * stops early. SampleProgram binds its own fields, parses in its constructor and keeps the exit
 * code and both output streams, so a test builds one and then reads the fields. An empty exit code
 * means the program may go on, 0 means help or version was answered, and 2 means a mistake was
 * reported.
 */
#include "platform/core/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

using core::CommandLine;

namespace {

// A program with one of each kind of argument, run on a given command line.
struct SampleProgram {
  std::string name = "orm-sample";
  std::string folder;
  // Lies outside the accepted range 0 to 65535, so a port that was not set can be told from a
  // parsed one.
  int32_t port = -1;
  bool verbose = false;
  std::vector<std::string> files;
  std::ostringstream out, err;
  std::optional<int> exit;

  explicit SampleProgram(std::vector<const char*> arguments, bool positional = false) {
    CommandLine line(name, "orm-sample [--folder DIR] [--port N] [--verbose]", "Does a sample.");
    line.Option("--folder", folder);
    line.Option("--port", port, 0, 65535);
    line.Flag("--verbose", verbose);
    if (positional) line.Positionals({"source", "target"}, files);
    // Parse gets its arguments as main does, with the program name first. The vector is the
    // constructor's own copy, so the insertion leaves the caller's list alone.
    arguments.insert(arguments.begin(), name.c_str());
    exit = line.Parse(static_cast<int>(arguments.size()), arguments.data(), out, err);
  }
};

TEST(CommandLine, TakesOptionsFlagsAndPositionals) {
  SampleProgram run({"--port", "2110", "a.txt", "--verbose", "--folder", "/srv/d", "b.txt"}, true);
  EXPECT_EQ(run.exit, std::nullopt);
  EXPECT_EQ(run.port, 2110);
  EXPECT_EQ(run.folder, "/srv/d");
  EXPECT_TRUE(run.verbose);
  EXPECT_EQ(run.files, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(run.err.str(), "");
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndStop) {
  // The unknown --bogus after --help goes unreported: the exit code is still 0 and standard error
  // stays empty.
  SampleProgram help({"--port", "1", "--help", "--bogus"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_EQ(help.out.str(),
            "usage: orm-sample [--folder DIR] [--port N] [--verbose]\nDoes a sample.\n"
            "--help shows this text, --version the version.\n");
  EXPECT_EQ(help.err.str(), "");

  SampleProgram version({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out.str(), "orm-sample " + core::ProductVersion() + "\n");
  EXPECT_FALSE(core::ProductVersion().empty());
}

struct BadCase {
  std::vector<const char*> arguments;
  bool positional;
  const char* line;  // the one line on standard error
};

class CommandLineBadArgument : public testing::TestWithParam<BadCase> {};

TEST_P(CommandLineBadArgument, StopsWithOneClearLine) {
  SampleProgram run(GetParam().arguments, GetParam().positional);
  EXPECT_EQ(run.exit, 2);
  EXPECT_EQ(run.err.str(), std::string("orm-sample: ") + GetParam().line +
                               " (orm-sample --help shows the usage)\n");
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(run.port, -1);  // a rejected value is not taken
}

// 65536 is the first number above the range. The two positional cases give one argument too few
// and one too many for the two names.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineBadArgument,
    testing::Values(BadCase{{"--bogus"}, false, "unknown option --bogus"},
                    BadCase{{"--port"}, false, "--port needs a value"},
                    BadCase{{"--port", "http"},
                            false,
                            "--port takes a whole number from 0 to 65535, not \"http\""},
                    BadCase{{"--port", "65536"},
                            false,
                            "--port takes a whole number from 0 to 65535, not \"65536\""},
                    BadCase{{"stray"}, false, "unexpected argument stray"},
                    BadCase{{"a.txt"}, true, "expects <source> <target>, got 1 arguments"},
                    BadCase{{"a", "b", "c"}, true, "expects <source> <target>, got 3 arguments"}));

TEST(CommandLine, FailReportsALaterMistakeTheSameWay) {
  CommandLine line("orm-sample", "orm-sample --folder DIR", "Does a sample.");
  std::ostringstream err;
  // Fail works without a Parse before it and returns 2, the same code a rejected command line
  // gives.
  EXPECT_EQ(line.Fail("--folder is required", err), 2);
  EXPECT_EQ(err.str(), "orm-sample: --folder is required (orm-sample --help shows the usage)\n");
}

}  // namespace
