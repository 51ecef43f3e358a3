#pragma once
// What the application server benchmarks ask of a server object: packets of "pvdMain".
#include "platform/core/Dispatch.h"
#include "platform/midas/AppServer.h"

namespace appserver::bench {

// AS_GetRecords on "pvdMain"; recs receives the number of rows in the packet.
inline core::Variant Fetch(core::Dispatch& server, int count, int options, int& recs) {
  core::Variant out, params, owner;
  core::Variant packet =
      server.Call("AS_GetRecords", {"pvdMain", count, core::Arg::ByRef(out), options, "",
                                    core::Arg::ByRef(params), core::Arg::ByRef(owner)});
  recs = out.AsInteger();
  return packet;
}

// The position of a field in a metadata array, -1 when absent.
inline int FieldIndex(const core::Variant& meta, const char* name) {
  for (int i = 0; i < meta.ElementCount(); ++i)
    if (meta[i][0].AsString() == name) return i;
  return -1;
}

}  // namespace appserver::bench
