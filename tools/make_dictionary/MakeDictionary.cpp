// make_dictionary: writes the data-dictionary files of an installation (DDFD, DDFM and
// DDOBJ + language + ".cds", the client datasets the windows read at start) from a readable
// source; see DictionarySource.h for its form.
//
// Usage: make_dictionary <source file> <output folder> <language code>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/core/CommandLine.h"
#include "platform/text/CodePage.h"
#include "tools/make_dictionary/DictionarySource.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  core::CommandLine commandLine(
      "make_dictionary", "make_dictionary <source file> <output folder> <language code>",
      "Writes the data-dictionary files DDFD, DDFM and DDOBJ + language + \".cds\" from a\n"
      "readable source.");
  commandLine.Positionals({"source file", "output folder", "language code"}, arguments);
  if (auto exitCode = commandLine.Parse(argc, argv)) return *exitCode;
  const std::string& sourceFile = arguments[0];
  try {
    std::ifstream in(sourceFile, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + sourceFile);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const dictionary::Source source = dictionary::ParseSource(text::DecodeTextFile(bytes.str()));
    std::filesystem::create_directories(arguments[1]);
    dictionary::WriteDictionaryFiles(source, arguments[1], arguments[2]);
    std::cout << "make_dictionary: " << source.fields.size() << " fields, "
              << source.properties.size() << " component settings\n";
  } catch (const std::exception& e) {
    std::cerr << "make_dictionary: " << sourceFile << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
