#include "CountProtocol.h"

#include <algorithm>
#include <cstring>

namespace talvenor_count {
namespace {

// BTN_* of linux/input-event-codes.h; spelt out so the header stays free of
// system headers and this file builds anywhere.
constexpr std::uint32_t kBtnLeft = 0x110, kBtnRight = 0x111, kBtnMiddle = 0x112, kBtnSide = 0x113,
                        kBtnExtra = 0x114, kBtnForward = 0x115, kBtnBack = 0x116, kBtnTask = 0x117,
                        kBtnJoystick = 0x120;

void Put8(std::vector<std::uint8_t>& out, std::uint8_t v) {
  out.push_back(v);
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void PutHeader(std::vector<std::uint8_t>& out, MessageType type, std::size_t length) {
  Put8(out, static_cast<std::uint8_t>(type));
  Put8(out, 0);
  Put16(out, static_cast<std::uint16_t>(length));
}

bool Is(const Message& m, MessageType type) {
  return m.type == static_cast<std::uint8_t>(type);
}

bool ValidButton(std::uint8_t b) {
  switch (b) {
    case ButtonLeft:
    case ButtonMiddle:
    case ButtonRight:
    case ButtonBack:
    case ButtonForward:
    case ButtonOther:
      return true;
    default:
      return false;
  }
}

bool ValidRepeat(std::uint32_t delayMs, std::uint32_t rateHz) {
  return delayMs <= kMaxRepeatDelayMs && rateHz <= kMaxRepeatRateHz;
}

// Length of the UTF-8 prefix of text that fits in limit bytes and ends on a
// whole character.
std::size_t Utf8Cut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

bool ValidUtf8(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t c = p[i];
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode's end.
    const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

void PutRecord(std::vector<std::uint8_t>& out, const Record& r) {
  Put8(out, static_cast<std::uint8_t>(r.kind));
  switch (r.kind) {
    case RecordKind::KeyDown:
    case RecordKind::KeyRepeat:
    case RecordKind::KeyUp:
      break;
    case RecordKind::ButtonDown:
    case RecordKind::ButtonUp:
    case RecordKind::TouchUp:
      Put8(out, r.index);
      break;
    case RecordKind::Wheel:
    case RecordKind::Motion:
      Put32(out, static_cast<std::uint32_t>(r.a));
      Put32(out, static_cast<std::uint32_t>(r.b));
      break;
    case RecordKind::TouchDown:
    case RecordKind::TouchMotion:
      Put8(out, r.index);
      [[fallthrough]];
    case RecordKind::Absolute:
      Put16(out, static_cast<std::uint16_t>(std::clamp(r.a, 0, kFractionOne)));
      Put16(out, static_cast<std::uint16_t>(std::clamp(r.b, 0, kFractionOne)));
      break;
  }
}

}  // namespace

std::uint8_t ButtonOfKernelCode(std::uint32_t code) {
  switch (code) {
    case kBtnLeft:
      return ButtonLeft;
    case kBtnMiddle:
      return ButtonMiddle;
    case kBtnRight:
      return ButtonRight;
    case kBtnSide:
    case kBtnBack:
      return ButtonBack;
    case kBtnExtra:
    case kBtnForward:
      return ButtonForward;
    default:
      return code >= kBtnTask && code < kBtnJoystick ? ButtonOther : 0;
  }
}

std::size_t RecordSize(RecordKind kind) {
  switch (kind) {
    case RecordKind::KeyDown:
    case RecordKind::KeyRepeat:
    case RecordKind::KeyUp:
      return 1;
    case RecordKind::ButtonDown:
    case RecordKind::ButtonUp:
    case RecordKind::TouchUp:
      return 2;
    case RecordKind::Wheel:
    case RecordKind::Motion:
      return 9;
    case RecordKind::Absolute:
      return 5;
    case RecordKind::TouchDown:
    case RecordKind::TouchMotion:
      return 6;
  }
  return 0;
}

void AppendHello(std::vector<std::uint8_t>& out, const Hello& hello) {
  PutHeader(out, MessageType::Hello, 12);
  Put16(out, hello.version);
  Put16(out, hello.wants);
  Put32(out, hello.repeatDelayMs);
  Put32(out, hello.repeatRateHz);
}

void AppendRepeat(std::vector<std::uint8_t>& out, std::uint32_t delayMs, std::uint32_t rateHz) {
  PutHeader(out, MessageType::Repeat, 8);
  Put32(out, delayMs);
  Put32(out, rateHz);
}

void AppendAccept(std::vector<std::uint8_t>& out, const Accept& accept) {
  PutHeader(out, MessageType::Accept, 4);
  Put16(out, accept.version);
  Put16(out, accept.beatMs);
}

void AppendRefuse(std::vector<std::uint8_t>& out, RefuseReason reason, const std::string& text) {
  const std::size_t n = Utf8Cut(text, kMaxRefuseText);
  PutHeader(out, MessageType::Refuse, 2 + n);
  Put16(out, static_cast<std::uint16_t>(reason));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

void AppendStatus(std::vector<std::uint8_t>& out, CountState state) {
  PutHeader(out, MessageType::Status, 1);
  Put8(out, static_cast<std::uint8_t>(state));
}

void AppendBatches(std::vector<std::uint8_t>& out, const std::vector<Record>& records) {
  std::size_t i = 0;
  while (i < records.size()) {
    std::size_t length = 0, end = i;
    while (end < records.size() && length + RecordSize(records[end].kind) <= kMaxServerPayload)
      length += RecordSize(records[end++].kind);
    PutHeader(out, MessageType::Batch, length);
    for (; i < end; ++i) PutRecord(out, records[i]);
  }
}

Framer::Result Framer::Feed(const std::uint8_t* data, std::size_t size, std::size_t& taken,
                            Message& message) {
  taken = 0;
  if (bad_) return Result::Bad;
  // The previous message has been handed out: start the next one.
  if (buf_.size() >= kHeaderSize && buf_.size() == kHeaderSize + Get16(buf_.data() + 2))
    buf_.clear();
  while (taken < size) {
    std::size_t want = kHeaderSize;
    if (buf_.size() >= kHeaderSize) want += Get16(buf_.data() + 2);
    const std::size_t n = std::min(want - buf_.size(), size - taken);
    buf_.insert(buf_.end(), data + taken, data + taken + n);
    taken += n;
    if (buf_.size() == kHeaderSize) {
      if (buf_[1] != 0 || Get16(buf_.data() + 2) > max_) {
        bad_ = true;
        buf_.clear();
        return Result::Bad;
      }
    }
    if (buf_.size() >= kHeaderSize && buf_.size() == kHeaderSize + Get16(buf_.data() + 2)) {
      message.type = buf_[0];
      message.payload = buf_.data() + kHeaderSize;
      message.size = buf_.size() - kHeaderSize;
      return Result::Got;
    }
  }
  return Result::NeedMore;
}

bool ParseHello(const Message& m, Hello& out) {
  if (!Is(m, MessageType::Hello) || m.size != 12) return false;
  Hello h;
  h.version = Get16(m.payload);
  h.wants = Get16(m.payload + 2);
  h.repeatDelayMs = Get32(m.payload + 4);
  h.repeatRateHz = Get32(m.payload + 8);
  // A version the reader does not speak still parses: the answer to it is a
  // refusal that says so, not a dropped connection.
  if (h.version == kVersion) {
    if ((h.wants & (WantKeys | WantPointer)) == 0 ||
        (h.wants & ~(WantKeys | WantPointer | WantTapClicks)) != 0)
      return false;
    if (!ValidRepeat(h.repeatDelayMs, h.repeatRateHz)) return false;
  }
  out = h;
  return true;
}

bool ParseRepeat(const Message& m, std::uint32_t& delayMs, std::uint32_t& rateHz) {
  if (!Is(m, MessageType::Repeat) || m.size != 8) return false;
  const std::uint32_t d = Get32(m.payload), r = Get32(m.payload + 4);
  if (!ValidRepeat(d, r)) return false;
  delayMs = d;
  rateHz = r;
  return true;
}

bool ParseAccept(const Message& m, Accept& out) {
  if (!Is(m, MessageType::Accept) || m.size != 4) return false;
  out.version = Get16(m.payload);
  out.beatMs = Get16(m.payload + 2);
  return true;
}

bool ParseRefuse(const Message& m, Refuse& out) {
  if (!Is(m, MessageType::Refuse) || m.size < 2 || m.size > 2 + kMaxRefuseText) return false;
  if (!ValidUtf8(m.payload + 2, m.size - 2)) return false;
  out.reason = static_cast<RefuseReason>(Get16(m.payload));
  out.text.assign(reinterpret_cast<const char*>(m.payload + 2), m.size - 2);
  return true;
}

bool ParseStatus(const Message& m, CountState& out) {
  if (!Is(m, MessageType::Status) || m.size != 1) return false;
  if (m.payload[0] > static_cast<std::uint8_t>(CountState::Counting)) return false;
  out = static_cast<CountState>(m.payload[0]);
  return true;
}

bool ParseBatch(const Message& m, std::vector<Record>& out) {
  if (!Is(m, MessageType::Batch) || m.size == 0) return false;
  const std::uint8_t* p = m.payload;
  const std::uint8_t* end = m.payload + m.size;
  bool pointerSeen = false;
  while (p < end) {
    const std::uint8_t tag = *p;
    if (tag < static_cast<std::uint8_t>(RecordKind::KeyDown) ||
        tag > static_cast<std::uint8_t>(RecordKind::TouchUp))
      return false;
    Record r;
    r.kind = static_cast<RecordKind>(tag);
    const std::size_t size = RecordSize(r.kind);
    if (static_cast<std::size_t>(end - p) < size) return false;
    // Keys come before the pointer's records, never after.
    if (r.IsKey() ? pointerSeen : false) return false;
    pointerSeen = pointerSeen || !r.IsKey();
    const std::uint8_t* q = p + 1;
    switch (r.kind) {
      case RecordKind::KeyDown:
      case RecordKind::KeyRepeat:
      case RecordKind::KeyUp:
        break;
      case RecordKind::ButtonDown:
      case RecordKind::ButtonUp:
        r.index = q[0];
        if (!ValidButton(r.index)) return false;
        break;
      case RecordKind::TouchUp:
        r.index = q[0];
        break;
      case RecordKind::Wheel:
      case RecordKind::Motion: {
        r.a = static_cast<std::int32_t>(Get32(q));
        r.b = static_cast<std::int32_t>(Get32(q + 4));
        const std::int32_t limit = r.kind == RecordKind::Wheel ? kMaxWheel : kMaxMotion;
        if (r.a < -limit || r.a > limit || r.b < -limit || r.b > limit) return false;
        break;
      }
      case RecordKind::TouchDown:
      case RecordKind::TouchMotion:
        r.index = *q++;
        [[fallthrough]];
      case RecordKind::Absolute:
        r.a = Get16(q);
        r.b = Get16(q + 2);
        break;
    }
    out.push_back(r);
    p += size;
  }
  return true;
}

}  // namespace talvenor_count
