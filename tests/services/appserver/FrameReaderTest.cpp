/*
 * Checks how a byte stream is cut back into frames and how values survive the trip. Values are
 * encoded, given to a reader either through Feed or through Missing, Space and Commit, taken out
 * with Next and decoded again. A frame is a four-byte length, highest byte first, followed by its
 * payload. Next gives nothing while a frame is incomplete and throws when the announced length is
 * above the reader's limit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/VariantArray.h"
#include "platform/midas/SocketProtocol.h"

namespace {

// A packet-like value of about `texts` × 40 bytes encoded.
core::Variant Rows(int texts) {
  std::vector<core::Variant> rows;
  for (int i = 0; i < texts; ++i)
    rows.push_back(core::VarArrayOf({i, "line " + std::to_string(i) + std::string(30, 'x')}));
  return core::VarArrayOf(rows);
}

// Receives `stream` the way a socket reader does: asks for what the frame still misses, takes
// at most `chunk` bytes of it into the reader's space, and decodes every frame that completes.
std::vector<core::Variant> ReceiveInChunks(midas::FrameReader& reader, std::string_view stream,
                                           size_t chunk) {
  std::vector<core::Variant> values;
  while (!stream.empty()) {
    // Missing keeps a read from running into the next frame. It must be above zero here, or take
    // would be 0 and the loop would not end.
    size_t take = std::min({chunk, reader.Missing(), stream.size()});
    // The order is fixed: ask for space, fill it, then commit what was filled.
    std::memcpy(reader.Space(take), stream.data(), take);
    reader.Commit(take);
    stream.remove_prefix(take);
    while (auto payload = reader.Next()) values.push_back(midas::DecodePayload(*payload));
  }
  return values;
}

TEST(FrameReader, FramesComeWholeWhateverPiecesTheBytesArriveIn) {
  // Mixes an empty value, tiny ones and one far larger than the 65536-byte chunk.
  std::vector<core::Variant> sent = {core::Variant("hello"), Rows(3000), core::Variant(), Rows(10),
                                     Rows(150000)};
  std::string stream;
  for (const core::Variant& v : sent) stream += midas::EncodeFrame(v);
  // Chunks of 1 split even the header. With 7, the first read still takes 4 bytes, since only the
  // header is missing then.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{65536}, stream.size()}) {
    SCOPED_TRACE(chunk);
    midas::FrameReader reader;
    std::vector<core::Variant> received = ReceiveInChunks(reader, stream, chunk);
    // The loop below indexes received by the positions of sent.
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(received[i] == sent[i]) << i;
  }
}

TEST(FrameReader, SeveralFramesFedAtOnceAreHandedOutInOrder) {
  midas::FrameReader reader;
  // The third frame is cut after its header and one payload byte.
  reader.Feed(midas::EncodeFrame(core::Variant(1)) + midas::EncodeFrame(core::Variant(2)) +
              midas::EncodeFrame(core::Variant(3)).substr(0, 5));
  auto first = reader.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(midas::DecodePayload(*first).AsInteger(), 1);
  auto second = reader.Next();
  ASSERT_TRUE(second);
  EXPECT_EQ(midas::DecodePayload(*second).AsInteger(), 2);
  EXPECT_FALSE(reader.Next());  // the third is still incomplete
  EXPECT_EQ(reader.Missing(), midas::EncodeFrame(core::Variant(3)).size() - 5);
}

TEST(FrameReader, NothingFedGivesNoFrame) {
  midas::FrameReader reader;
  reader.Feed("");
  EXPECT_FALSE(reader.Next());
  EXPECT_EQ(reader.Missing(), 4u);
}

TEST(FrameReader, AFrameAboveTheLimitIsRefusedFromItsHeader) {
  midas::FrameReader reader(100);
  // The length is given because the text starts with a zero byte, where a plain literal would end.
  // 0x65 is 101, one above the limit.
  reader.Feed(std::string("\x00\x00\x00\x65", 4));  // 101 bytes announced
  EXPECT_THROW(reader.Next(), midas::EFrameError);
}

TEST(FrameReader, EncodingIntoAKeptBufferReplacesWhatItHeld) {
  std::string frame;
  midas::EncodeFrameInto(frame, Rows(1000));
  // The second value is much shorter, so any remainder of the first would show.
  midas::EncodeFrameInto(frame, core::Variant("short"));
  EXPECT_EQ(frame, midas::EncodeFrame(core::Variant("short")));
  midas::FrameReader reader;
  reader.Feed(frame);
  auto payload = reader.Next();
  ASSERT_TRUE(payload);
  EXPECT_EQ(midas::DecodePayload(*payload).AsString(), "short");
}

}  // namespace
