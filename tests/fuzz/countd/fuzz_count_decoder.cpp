// Fuzzes the counting service's message decoder from both ends: no crash, no
// hang, the framer never holds more than one message, and whatever parses
// writes back to bytes that parse to the same thing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CountProtocol.h"

using namespace talvenor_count;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The one message in bytes, framed again.
Message Reframe(const std::vector<std::uint8_t>& bytes, Framer& f) {
  std::size_t taken = 0;
  Message m;
  if (f.Feed(bytes.data(), bytes.size(), taken, m) != Framer::Result::Got || taken != bytes.size())
    Fail("a written message does not frame");
  return m;
}

void Check(const Message& m) {
  Hello h;
  if (ParseHello(m, h) && h.version == kVersion) {
    std::vector<std::uint8_t> b;
    AppendHello(b, h);
    Framer f(kMaxClientPayload);
    Hello back;
    if (!ParseHello(Reframe(b, f), back) || back.wants != h.wants ||
        back.repeatDelayMs != h.repeatDelayMs || back.repeatRateHz != h.repeatRateHz)
      Fail("hello does not read back");
  }
  std::uint32_t d = 0, r = 0;
  if (ParseRepeat(m, d, r) && (d > kMaxRepeatDelayMs || r > kMaxRepeatRateHz))
    Fail("a repeat out of range parsed");
  Accept a;
  ParseAccept(m, a);
  CountState s;
  ParseStatus(m, s);
  Refuse refuse;
  if (ParseRefuse(m, refuse)) {
    std::vector<std::uint8_t> b;
    AppendRefuse(b, refuse.reason, refuse.text);
    Framer f(kMaxServerPayload);
    Refuse back;
    if (!ParseRefuse(Reframe(b, f), back) || back.text != refuse.text)
      Fail("refusal does not read back");
  }
  std::vector<Record> records;
  if (ParseBatch(m, records)) {
    std::vector<std::uint8_t> b;
    AppendBatches(b, records);
    if (b.size() != kHeaderSize + m.size) Fail("a batch writes back to another size");
    Framer f(kMaxServerPayload);
    std::vector<Record> back;
    if (!ParseBatch(Reframe(b, f), back) || back != records) Fail("batch does not read back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: which side reads; second: how the stream is cut.
  const std::size_t max = data[0] & 1 ? kMaxServerPayload : kMaxClientPayload;
  const std::size_t chunk = 1 + data[1] % 64;
  data += 2;
  size -= 2;
  Framer framer(max);
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = std::min(chunk, size - at);
    std::size_t used = 0;
    while (used < n) {
      std::size_t taken = 0;
      Message m;
      const Framer::Result r = framer.Feed(data + at + used, n - used, taken, m);
      if (taken == 0 && r == Framer::Result::NeedMore) Fail("framer took nothing");
      used += taken;
      if (framer.Pending() > kHeaderSize + max) Fail("framer holds more than one message");
      if (r == Framer::Result::Bad) return 0;
      if (r == Framer::Result::Got) {
        if (m.size > max) Fail("a message over the limit");
        Check(m);
      }
    }
    at += n;
  }
  return 0;
}
