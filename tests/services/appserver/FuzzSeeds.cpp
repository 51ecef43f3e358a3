// Writes well-formed call frames into a folder, as the starting corpus of the frame fuzzer.
#include <fstream>
#include <string>

#include "platform/midas/AppServer.h"
#include "platform/midas/SocketProtocol.h"

// The only argument is the target folder, which must exist already: std::ofstream creates files,
// not directories.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using core::VarArrayOf;
  using core::Variant;
  // Two field descriptions: name, type, size, flags, and a last slot for nested metadata, empty
  // here.
  Variant meta = VarArrayOf({VarArrayOf({"TA001", "string", 10, midas::kFieldKey, Variant()}),
                             VarArrayOf({"FLAG", "i4", 0, 0, Variant()})});
  // One modified row, original values before current ones. The empty first slot leaves TA001
  // unchanged, while FLAG goes from 1 to 2.
  Variant delta = VarArrayOf({midas::kPacketTag, meta,
                              VarArrayOf({VarArrayOf({midas::kRowModified, VarArrayOf({"A", 1}),
                                                      VarArrayOf({Variant(), 2})})})});
  // Each call is its name, a number and the array of its arguments.
  const Variant calls[] = {
      VarArrayOf({"Connect", 0,
                  VarArrayOf({VarArrayOf({"ORMANDX06", "planner", "DEMO", "ORMDEMO", "True"})})}),
      VarArrayOf({"SvrData", 0, VarArrayOf({})}),
      VarArrayOf({"WhatIs", 0, VarArrayOf({"TODAY"})}),
      VarArrayOf({"AS_GetRecords", 0,
                  VarArrayOf({"pvdMain", 20, Variant(), 3, "", Variant(), Variant()})}),
      VarArrayOf({"AS_DataRequest", 0,
                  VarArrayOf({"pvdMain", VarArrayOf({"MRPTA.TA001 = 'x'", "TA001"})})}),
      VarArrayOf({"AS_ApplyUpdates", 0, VarArrayOf({"pvdMain", delta, 0, Variant(), Variant()})}),
      VarArrayOf({"CheckValue", 0,
                  VarArrayOf({"PURMA", "01", "ORMDEMO", VarArrayOf({"S001"}), Variant()})}),
      VarArrayOf({"GetCounter", 0,
                  VarArrayOf({"SimpleSql", VarArrayOf({"SELECT 1", "A", "ORMDEMO", "N"}),
                              VarArrayOf({"DEMO", "ORMDEMO"})})}),
      VarArrayOf({"IsSeq", 1, VarArrayOf({})}),
  };
  int n = 0;
  for (const Variant& call : calls) {
    // The nine calls become seed-0 to seed-8. Binary mode keeps the bytes of the frame, length
    // header included, as they were encoded.
    std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary)
        << midas::EncodeFrame(call);
  }
  return 0;
}
