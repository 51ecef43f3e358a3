// A shared library that reports the module file name it sees, as the module library would.
#include <string>

#include "platform/win/System.h"

extern "C" __attribute__((visibility("default"))) const char* ProbeModuleFileName() {
  static std::string name;
  name = win::ModuleFileName();
  return name.c_str();
}
