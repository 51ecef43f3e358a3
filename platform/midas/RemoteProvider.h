#pragma once
// The provider calls of AppServer.h as typed C++ calls on an application server object.
// A client dataset holds one of these for its provider name.
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"

namespace midas {

class RemoteProvider {
 public:
  RemoteProvider(core::DispatchPtr server, std::string providerName);

  const std::string& ProviderName() const { return providerName_; }

  // The next `count` rows (-1 every remaining row, 0 metadata only) as a data packet;
  // recordsOut receives how many rows it holds.
  core::Variant GetRecords(int count, int options, int& recordsOut);
  // Sends a delta; returns the errors packet (Empty when none) and the server's error count.
  core::Variant ApplyUpdates(const core::Variant& delta, int maxErrors, int& errorCount);
  core::Variant DataRequest(const core::Variant& data);

  static std::vector<std::string> ProviderNames(const core::DispatchPtr& server);

 private:
  core::DispatchPtr server_;
  std::string providerName_;
};

}  // namespace midas
