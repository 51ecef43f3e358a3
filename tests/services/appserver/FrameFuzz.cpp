// Fuzz target: bytes as a client could send them after its proof, cut into frames and
// answered by a server object; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "services/appserver/SocketServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const appserver::ServerConfig config = [] {
    appserver::ServerConfig c;
    c.dataFolder = "/nonexistent-orm-fuzz-data";
    return c;
  }();
  appserver::AppServerObject session(config);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // As a stream of frames, and as one frame's payload (which reaches the calls sooner).
  midas::FrameReader reader(1 << 20);
  reader.Feed(bytes);
  std::string answer;
  try {
    while (auto payload = reader.Next()) appserver::AnswerFrame(session, *payload, answer);
  } catch (const midas::EFrameError&) {
    // the server closes such a client
  }
  try {
    appserver::AnswerFrame(session, bytes, answer);
  } catch (const midas::EFrameError&) {
  }
  return 0;
}
