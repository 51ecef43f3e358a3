// make_dictionary: writes the data-dictionary files of an installation (DDFD, DDFM and
// DDOBJ + language + ".cds", the client datasets the windows read at start) from a readable
// source; see DictionarySource.h for its form.
//
// Usage: make_dictionary <source file> <output folder> <language code>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/text/CodePage.h"
#include "tools/make_dictionary/DictionarySource.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_dictionary <source file> <output folder> <language code>\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + argv[1]);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const dictionary::Source source = dictionary::ParseSource(text::DecodeTextFile(bytes.str()));
    std::filesystem::create_directories(argv[2]);
    dictionary::WriteDictionaryFiles(source, argv[2], argv[3]);
    std::cout << "make_dictionary: " << source.fields.size() << " fields, "
              << source.properties.size() << " component settings\n";
  } catch (const std::exception& e) {
    std::cerr << "make_dictionary: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
