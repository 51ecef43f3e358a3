/*
 * Forwards provider requests to an application server object, calling its methods by name with the
 * provider name as first argument. Counters come back through by-reference arguments and are
 * checked before they are returned as int, while packets are handed on as received. Exceptions
 * from a call are not caught here.
 */
#include "platform/midas/RemoteProvider.h"

#include "platform/core/Exceptions.h"
#include "platform/midas/DataPacket.h"

namespace midas {

namespace {

// A counter the server wrote back, checked because it comes from outside the process.
int CountFrom(const core::Variant& v, const char* what) {
  if (!v.IsNumeric())
    throw core::EDatabaseError(std::string("The application server sent no ") + what);
  int64_t value = v.AsInt64();
  // -1 is the lowest value accepted. The test is made in 64 bits, before the cast could cut a
  // large number down.
  if (value < -1 || value > INT32_MAX)
    throw core::EDatabaseError(std::string("The application server sent an invalid ") + what);
  return static_cast<int>(value);
}

}  // namespace

RemoteProvider::RemoteProvider(core::DispatchPtr server, std::string providerName)
    : server_(std::move(server)), providerName_(std::move(providerName)) {
  // Tests the members, because both parameters have already been moved from.
  if (!server_) throw core::EDatabaseError("No application server is connected");
  if (providerName_.empty()) throw core::EDatabaseError("Missing provider name");
}

core::Variant RemoteProvider::GetRecords(int count, int options, int& recordsOut) {
  core::Variant recsOut, params, ownerData;
  // Arguments are matched by position, so their order must stay as the server reads it. What comes
  // back in `params` and `ownerData` is dropped.
  core::Variant packet = server_->Call(
      "AS_GetRecords", {providerName_, int32_t(count), core::Arg::ByRef(recsOut), int32_t(options),
                        "", core::Arg::ByRef(params), core::Arg::ByRef(ownerData)});
  // Still Empty means the server wrote no count, which is taken as 0 rather than as an error.
  recordsOut = recsOut.IsEmpty() ? 0 : CountFrom(recsOut, "record count");
  return packet;
}

core::Variant RemoteProvider::ApplyUpdates(const core::Variant& delta, int maxErrors,
                                           int& errorCount) {
  core::Variant errors, ownerData;
  core::Variant result =
      server_->Call("AS_ApplyUpdates", {providerName_, delta, int32_t(maxErrors),
                                        core::Arg::ByRef(errors), core::Arg::ByRef(ownerData)});
  // The count comes from the server's own argument; the errors packet in `result` is not opened to
  // confirm it.
  errorCount = errors.IsEmpty() ? 0 : CountFrom(errors, "error count");
  return result;
}

core::Variant RemoteProvider::DataRequest(const core::Variant& data) {
  return server_->Call("AS_DataRequest", {providerName_, data});
}

std::vector<std::string> RemoteProvider::ProviderNames(const core::DispatchPtr& server) {
  if (!server) throw core::EDatabaseError("No application server is connected");
  std::vector<std::string> names;
  core::Variant list = server->Call("AS_GetProviderNames");
  // An Empty or Null answer gives an empty list, while any other value that is not a
  // one-dimensional array raises.
  if (list.IsEmptyOrNull()) return names;
  for (const core::Variant& name : ArrayItems(list, "provider list"))
    names.push_back(name.AsString());
  return names;
}

}  // namespace midas
