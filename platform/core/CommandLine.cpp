/*
 * Matches a program's arguments against registered entries and hands values to their callbacks.
 * Options, flags and positional names must be registered before Parse, which walks argv once from
 * left to right. Option and flag targets are held by reference, so they must outlive Parse, and
 * they are written as the walk reaches them; positionals are collected aside and stored at the
 * end. Parse returns an exit code when the program should stop.
 */
#include "platform/core/CommandLine.h"

#include "platform/core/Strings.h"

namespace core {

std::string ProductVersion() { return ORM_VERSION; }

CommandLine::CommandLine(std::string program, std::string usage, std::string about)
    : program_(std::move(program)), usage_(std::move(usage)), about_(std::move(about)) {}

void CommandLine::Option(const std::string& name, std::string expected,
                         std::function<bool(const std::string&)> take) {
  entries_.push_back({name, std::move(take), {}, std::move(expected)});
}

void CommandLine::Option(const std::string& name, std::string& target) {
  Option(name, "a value", [&target](const std::string& value) {
    target = value;
    return true;
  });
}

void CommandLine::Option(const std::string& name, int32_t& target, int32_t minimum,
                         int32_t maximum) {
  Option(name, "a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum),
         [&target, minimum, maximum](const std::string& value) {
           // With a range of 1 to 10, "12" parses but is refused here, so target keeps its earlier
           // value and Parse builds its message from the expected text.
           int32_t number = 0;
           if (!TryStrToInt(value, number) || number < minimum || number > maximum) return false;
           target = number;
           return true;
         });
}

void CommandLine::Flag(const std::string& name, bool& target) {
  entries_.push_back({name, {}, [&target] { target = true; }, ""});
}

void CommandLine::Positionals(std::vector<std::string> names, std::vector<std::string>& target) {
  positionalNames_ = std::move(names);
  positionals_ = &target;
}

// The match is exact, case and leading dashes included. If a name was registered twice, the first
// entry wins.
const CommandLine::Entry* CommandLine::Find(const std::string& name) const {
  for (const Entry& entry : entries_)
    if (entry.name == name) return &entry;
  return nullptr;
}

std::optional<int> CommandLine::Parse(int argc, const char* const* argv, std::ostream& out,
                                      std::ostream& err) {
  std::vector<std::string> positionals;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help") {
      out << "usage: " << usage_ << "\n"
          << about_ << "\n"
          << "--help shows this text, --version the version.\n";
      return 0;
    }
    if (argument == "--version") {
      out << program_ << " " << ProductVersion() << "\n";
      return 0;
    }
    // "-5" and "-" count as positionals. A bare "--" passes as an option and is looked up by that
    // name.
    if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      positionals.push_back(argument);
      continue;
    }
    const Entry* entry = Find(argument);
    if (!entry) return Fail("unknown option " + argument, err);
    if (!entry->take) {
      entry->set();
      continue;
    }
    if (i + 1 >= argc) return Fail(argument + " needs a value", err);
    // The next argument is the value whatever it looks like, so "--name --help" stores "--help"
    // and shows no help.
    const std::string value = argv[++i];
    if (!entry->take(value))
      return Fail(argument + " takes " + entry->expected + ", not \"" + value + "\"", err);
  }
  // For names in and out with one argument, the message reads "expects <in> <out>, got 1
  // arguments". When no names are registered, unequal sizes mean at least one positional, so
  // positionals[0] exists.
  if (positionals.size() != positionalNames_.size()) {
    if (positionalNames_.empty()) return Fail("unexpected argument " + positionals[0], err);
    std::string names;
    for (const std::string& name : positionalNames_)
      names += (names.empty() ? "<" : " <") + name + ">";
    return Fail("expects " + names + ", got " + std::to_string(positionals.size()) + " arguments",
                err);
  }
  if (positionals_) *positionals_ = std::move(positionals);
  return std::nullopt;
}

int CommandLine::Fail(const std::string& message, std::ostream& err) const {
  err << program_ << ": " << message << " (" << program_ << " --help shows the usage)\n";
  return 2;
}

}  // namespace core
