#pragma once
// The command line of one of the product's programs: "--name VALUE" options, "--name" flags
// and positional arguments. Every program answers "--help" (its usage and what it does, on
// standard output) and "--version", and stops with one line on standard error and exit code
// 2 on an argument it does not take.
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace core {

// The product's version, as the build names it.
std::string ProductVersion();

class CommandLine {
 public:
  // usage: the synopsis after "usage: " (its later lines indented by the caller);
  // about: what the program does, in a sentence or two.
  CommandLine(std::string program, std::string usage, std::string about);

  // "--name VALUE"; take returns false when it does not accept the value, and the message
  // then says what it takes (expected: "a date as YYYYMMDD").
  void Option(const std::string& name, std::string expected,
              std::function<bool(const std::string&)> take);
  void Option(const std::string& name, std::string& target);
  // A whole number from minimum to maximum.
  void Option(const std::string& name, int32_t& target, int32_t minimum, int32_t maximum);
  // "--name" alone sets target.
  void Flag(const std::string& name, bool& target);
  // The arguments that are not options: exactly one for each name given.
  void Positionals(std::vector<std::string> names, std::vector<std::string>& target);

  // Reads the arguments. Empty when the program goes on; else its exit code: 0 after
  // "--help" or "--version", 2 after a bad argument.
  std::optional<int> Parse(int argc, const char* const* argv, std::ostream& out = std::cout,
                           std::ostream& err = std::cerr);
  // Reports a mistake found after Parse ("--folder is required") in the same one-line form
  // and returns exit code 2.
  int Fail(const std::string& message, std::ostream& err = std::cerr) const;

 private:
  struct Entry {
    std::string name;
    std::function<bool(const std::string&)> take;  // empty for a flag
    std::function<void()> set;
    std::string expected;  // what a rejected value should have been
  };
  const Entry* Find(const std::string& name) const;

  std::string program_, usage_, about_;
  std::vector<Entry> entries_;
  std::vector<std::string> positionalNames_;
  std::vector<std::string>* positionals_ = nullptr;
};

}  // namespace core
