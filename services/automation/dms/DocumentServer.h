#pragma once
// "DmsC.DMSClass1": the document store's check-out. CheckOut ([user, "R", document, version,
// ''], var Out) finds the file "<document>_<version>.<any extension>" in the store folder,
// copies it into the user's temporary folder and answers 0 with Out := [the copy's path];
// -1 when the store has no such document, -2 for any mode but "R" (reading), -3 when the
// copy cannot be written. Document and version are names, never paths.
#include <string>

#include "platform/core/Dispatch.h"

namespace automation {

inline constexpr const char* kDocumentClass = "DmsC.DMSClass1";

class DocumentServer : public core::DispatchObject {
 public:
  explicit DocumentServer(std::string storeFolder);
  // The native path of the copy, or the negative answer.
  int CheckOut(const std::string& mode, const std::string& document, const std::string& version,
               std::string& copy);

 private:
  std::string storeFolder_;
};

void RegisterDocumentClass();

}  // namespace automation
