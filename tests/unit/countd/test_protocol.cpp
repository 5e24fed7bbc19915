// The wire protocol: what one side writes the other reads back, a stream cut
// anywhere still frames the same messages, and malformed input is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CountProtocol.h"

using namespace talvenor_count;

namespace {

using Bytes = std::vector<std::uint8_t>;

// All the messages in bytes, cut by the framer into (type, payload) pairs.
std::vector<std::pair<std::uint8_t, Bytes>> Frame(const Bytes& in, std::size_t max,
                                                  std::size_t chunk, bool* bad = nullptr) {
  std::vector<std::pair<std::uint8_t, Bytes>> out;
  Framer f(max);
  for (std::size_t at = 0; at < in.size();) {
    const std::size_t n = std::min(chunk, in.size() - at);
    std::size_t used = 0;
    while (used < n) {
      std::size_t taken = 0;
      Message m;
      const Framer::Result r = f.Feed(in.data() + at + used, n - used, taken, m);
      used += taken;
      if (r == Framer::Result::Bad) {
        if (bad) *bad = true;
        return out;
      }
      if (r == Framer::Result::Got) out.push_back({m.type, Bytes(m.payload, m.payload + m.size)});
    }
    at += n;
  }
  if (bad) *bad = false;
  return out;
}

Message Msg(std::uint8_t type, const Bytes& payload) {
  return Message{type, payload.data(), payload.size()};
}

std::vector<Record> SomeRecords() {
  return {{RecordKind::KeyDown, 0, 0, 0},
          {RecordKind::KeyRepeat, 0, 0, 0},
          {RecordKind::KeyUp, 0, 0, 0},
          {RecordKind::ButtonDown, ButtonRight, 0, 0},
          {RecordKind::ButtonUp, ButtonRight, 0, 0},
          {RecordKind::Wheel, 0, -240, 60},
          {RecordKind::Motion, 0, -kMaxMotion, 12345},
          {RecordKind::Absolute, 0, 0, kFractionOne},
          {RecordKind::TouchDown, 7, 100, 200},
          {RecordKind::TouchMotion, 7, 300, 400},
          {RecordKind::TouchUp, 7, 0, 0}};
}

TEST(CountProtocol, EveryMessageReadsBackAsWrittenWhereverTheStreamIsCut) {
  Bytes stream;
  AppendHello(stream, Hello{kVersion, WantKeys, 250, 33});
  AppendRepeat(stream, 660, 0);
  AppendAccept(stream, Accept{kVersion, 80});
  AppendRefuse(stream, RefuseReason::NoSession, "not counted: 没有图形会话");
  AppendStatus(stream, CountState::Counting);
  AppendBatches(stream, SomeRecords());
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, stream.size()}) {
    SCOPED_TRACE(chunk);
    const auto msgs = Frame(stream, kMaxServerPayload, chunk);
    ASSERT_EQ(msgs.size(), 6u);
    Hello h;
    ASSERT_TRUE(ParseHello(Msg(msgs[0].first, msgs[0].second), h));
    EXPECT_EQ(h.wants, WantKeys);
    EXPECT_EQ(h.repeatDelayMs, 250u);
    EXPECT_EQ(h.repeatRateHz, 33u);
    std::uint32_t d = 1, r = 1;
    ASSERT_TRUE(ParseRepeat(Msg(msgs[1].first, msgs[1].second), d, r));
    EXPECT_EQ(d, 660u);
    EXPECT_EQ(r, 0u);
    Accept a;
    ASSERT_TRUE(ParseAccept(Msg(msgs[2].first, msgs[2].second), a));
    EXPECT_EQ(a.beatMs, 80);
    Refuse f;
    ASSERT_TRUE(ParseRefuse(Msg(msgs[3].first, msgs[3].second), f));
    EXPECT_EQ(f.reason, RefuseReason::NoSession);
    EXPECT_EQ(f.text, "not counted: 没有图形会话");
    CountState s = CountState::Paused;
    ASSERT_TRUE(ParseStatus(Msg(msgs[4].first, msgs[4].second), s));
    EXPECT_EQ(s, CountState::Counting);
    std::vector<Record> back;
    ASSERT_TRUE(ParseBatch(Msg(msgs[5].first, msgs[5].second), back));
    EXPECT_EQ(back, SomeRecords());
  }
}

TEST(CountProtocol, LongBatchesSplitIntoMessagesWithinTheLimitAndLoseNothing) {
  std::vector<Record> records(3000, Record{RecordKind::KeyDown, 0, 0, 0});
  records.resize(6000, Record{RecordKind::Motion, 0, 256, -256});
  Bytes stream;
  AppendBatches(stream, records);
  const auto msgs = Frame(stream, kMaxServerPayload, 4096);
  ASSERT_GT(msgs.size(), 1u);
  std::vector<Record> back;
  for (const auto& [type, payload] : msgs) {
    EXPECT_LE(payload.size(), kMaxServerPayload);
    ASSERT_TRUE(ParseBatch(Msg(type, payload), back));
  }
  EXPECT_EQ(back, records);
  Bytes none;
  AppendBatches(none, {});
  EXPECT_TRUE(none.empty());
}

TEST(CountProtocol, RefusalTextIsCutAtAWholeCharacter) {
  Bytes stream;
  AppendRefuse(stream, RefuseReason::TooMany, std::string(kMaxRefuseText - 1, 'x') + "会话");
  const auto msgs = Frame(stream, kMaxServerPayload, stream.size());
  ASSERT_EQ(msgs.size(), 1u);
  Refuse f;
  ASSERT_TRUE(ParseRefuse(Msg(msgs[0].first, msgs[0].second), f));
  EXPECT_EQ(f.text, std::string(kMaxRefuseText - 1, 'x'));
}

TEST(CountProtocol, FramerRefusesBadHeadersAndStaysBad) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t max;
  };
  const Case cases[] = {
      {"nonzero second byte", {1, 1, 0, 0}, kMaxClientPayload},
      {"length over the client limit", {1, 0, kMaxClientPayload + 1, 0}, kMaxClientPayload},
      {"length far over", {0x84, 0, 0xff, 0xff}, kMaxServerPayload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool bad = false;
    Frame(c.bytes, c.max, 1, &bad);
    EXPECT_TRUE(bad);
    Framer f(c.max);
    std::size_t taken = 0;
    Message m;
    EXPECT_EQ(f.Feed(c.bytes.data(), c.bytes.size(), taken, m), Framer::Result::Bad);
    const Bytes good = {2, 0, 0, 0};
    EXPECT_EQ(f.Feed(good.data(), good.size(), taken, m), Framer::Result::Bad);
  }
  // A truncated message is only unfinished.
  Framer f(kMaxClientPayload);
  const Bytes half = {1, 0, 12, 0, 1, 0};
  std::size_t taken = 0;
  Message m;
  EXPECT_EQ(f.Feed(half.data(), half.size(), taken, m), Framer::Result::NeedMore);
  EXPECT_EQ(f.Pending(), half.size());
}

TEST(CountProtocol, MalformedPayloadsDoNotParse) {
  auto hello = [](std::uint16_t version, std::uint16_t wants, std::uint32_t delay,
                  std::uint32_t rate) {
    Bytes b;
    AppendHello(b, Hello{version, wants, delay, rate});
    return Bytes(b.begin() + 4, b.end());
  };
  Hello h;
  EXPECT_FALSE(ParseHello(Msg(1, hello(kVersion, 0, 600, 25)), h)) << "wants nothing";
  EXPECT_FALSE(ParseHello(Msg(1, hello(kVersion, 8, 600, 25)), h)) << "unknown wants";
  EXPECT_FALSE(ParseHello(Msg(1, hello(kVersion, WantTapClicks, 600, 25)), h)) << "taps alone";
  EXPECT_TRUE(ParseHello(Msg(1, hello(kVersion, WantPointer | WantTapClicks, 600, 25)), h));
  EXPECT_FALSE(ParseHello(Msg(1, hello(kVersion, 1, kMaxRepeatDelayMs + 1, 25)), h));
  EXPECT_FALSE(ParseHello(Msg(1, hello(kVersion, 1, 600, kMaxRepeatRateHz + 1)), h));
  EXPECT_FALSE(ParseHello(Msg(2, hello(kVersion, 1, 600, 25)), h)) << "wrong type";
  Bytes shortHello = hello(kVersion, 1, 600, 25);
  shortHello.pop_back();
  EXPECT_FALSE(ParseHello(Msg(1, shortHello), h));
  // Another version parses, whatever else it holds, so it can be answered.
  ASSERT_TRUE(ParseHello(Msg(1, hello(kVersion + 1, 0xffff, 0xffffffff, 0)), h));
  EXPECT_EQ(h.version, kVersion + 1);

  std::uint32_t d, r;
  EXPECT_FALSE(ParseRepeat(Msg(2, Bytes{0x10, 0x27, 0, 0, 0xe9, 3, 0, 0}), d, r)) << "rate 1001";
  EXPECT_FALSE(ParseRepeat(Msg(2, Bytes{1, 0, 0, 0}), d, r));
  CountState s;
  EXPECT_FALSE(ParseStatus(Msg(0x83, Bytes{2}), s));
  Refuse f;
  EXPECT_FALSE(ParseRefuse(Msg(0x82, Bytes{1}), f));
  EXPECT_FALSE(ParseRefuse(Msg(0x82, Bytes{1, 0, 0xc3}), f)) << "cut UTF-8";
  EXPECT_FALSE(ParseRefuse(Msg(0x82, Bytes{1, 0, 0xc0, 0x80}), f)) << "overlong NUL";
  EXPECT_FALSE(ParseRefuse(Msg(0x82, Bytes{1, 0, 0xed, 0xa0, 0x80}), f)) << "surrogate";

  struct Case {
    const char* name;
    Bytes payload;
  };
  const Case batches[] = {
      {"empty", {}},
      {"unknown tag", {12}},
      {"tag zero", {0}},
      {"truncated motion", {7, 1, 0, 0, 0, 1, 0, 0}},
      {"truncated touch", {9, 1, 0, 0, 0}},
      {"button that is none", {4, 4}},
      {"key after the pointer's records", {4, 1, 1}},
      {"motion beyond the limit", {7, 1, 0, 0, 0x02, 0, 0, 0, 0}},
      {"wheel beyond the limit", {6, 0, 0, 0, 0, 0xc1, 0xd4, 0x01, 0}},
  };
  for (const Case& c : batches) {
    std::vector<Record> out;
    EXPECT_FALSE(ParseBatch(Msg(0x84, c.payload), out)) << c.name;
  }
  std::vector<Record> out;
  EXPECT_TRUE(ParseBatch(Msg(0x84, Bytes{1, 3, 4, 1, 5, 1}), out));
}

TEST(CountProtocol, KernelButtonsMapToTheirButtons) {
  struct Case {
    std::uint32_t code;
    std::uint8_t button;
  };
  const Case cases[] = {{0x110, ButtonLeft},
                        {0x111, ButtonRight},
                        {0x112, ButtonMiddle},
                        {0x113, ButtonBack},
                        {0x116, ButtonBack},
                        {0x114, ButtonForward},
                        {0x115, ButtonForward},
                        {0x117, ButtonOther},
                        {0x11f, ButtonOther},
                        {0x120, 0},
                        {0x14a, 0},
                        {30, 0}};
  for (const Case& c : cases) EXPECT_EQ(ButtonOfKernelCode(c.code), c.button) << c.code;
}

}  // namespace
