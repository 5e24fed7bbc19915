#pragma once

// The wire protocol of talvenor-countd, the system service that reads the
// input devices and hands each desktop program counts of what was typed and
// clicked, never which keys. Shared by the service and the hook libraries; no
// Qt, no system headers beyond the C++ library.
//
// Transport: a local stream socket (kSocketPath). The client writes a Hello,
// the service answers with Accept or Refuse. After Accept the service sends a
// Status now and whenever it changes, and one Batch message per beat that
// holds input for this client (nothing on a beat with nothing in it). A client
// may send Repeat at any time after Accept. Refuse is always the last message:
// the service closes the connection after it, and it may come at any time
// (before the Hello too, when the service is full). A batch holds only input
// made while the client was counted, even when it arrives after a Status that
// says Paused: it is to be counted like any other.
//
// Framing: every message is a 4-byte header and a payload.
//   u8  type        (MessageType)
//   u8  zero        (must be 0; anything else is a malformed message)
//   u16 length      payload bytes that follow, little-endian
// All integers are little-endian. A message longer than its direction allows
// (kMaxClientPayload, kMaxServerPayload), of a type the reader does not know,
// or whose payload does not parse, is malformed: the reader drops the
// connection. The service never waits for a client: a client that sends
// garbage or does not read its batches is dropped.
//
// Versioning: Hello carries kVersion. The service refuses a version it does
// not speak (RefuseReason::Version). Any change to a message's layout or a new
// record tag is a new version; a reader treats an unknown record tag as a
// malformed batch.
//
// Batches carry no key identity: no key code, no scan code, no handle. Key
// records are down, repeat (made by the service at the client's delay and
// rate; modifiers and lock keys never repeat) and up. All key records of a
// batch come first, then all pointer records, each part in the order of the
// events, so the order of keys against pointer moves does not leave either.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talvenor_count {

inline constexpr const char* kSocketPath = "/run/talvenor/countd.sock";
inline constexpr std::uint16_t kVersion = 1;

inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kMaxClientPayload = 64;
inline constexpr std::size_t kMaxServerPayload = 8192;
inline constexpr std::size_t kMaxRefuseText = 240;

// Repeats the client may ask for; anything outside is a malformed message.
inline constexpr std::uint32_t kMaxRepeatDelayMs = 10000;
inline constexpr std::uint32_t kMaxRepeatRateHz = 1000;

enum class MessageType : std::uint8_t {
  // client to service
  Hello = 1,   // u16 version, u16 wants (Wants bits), u32 repeat delay ms, u32 repeat rate Hz
  Repeat = 2,  // u32 repeat delay ms, u32 repeat rate Hz (rate 0: no repeats)
  // service to client
  Accept = 0x81,  // u16 version, u16 beat ms
  Refuse = 0x82,  // u16 reason (RefuseReason), then UTF-8 text (at most kMaxRefuseText bytes)
  Status = 0x83,  // u8 state (CountState)
  Batch = 0x84,   // records (Record), until the payload ends
};

enum Wants : std::uint16_t {
  WantKeys = 1,
  WantPointer = 2,
  // The client's desktop turns tapping on for touchpads: while a client that
  // says so gets the seat's input, a tap on a touchpad is a click. Only with
  // WantKeys or WantPointer.
  WantTapClicks = 4,
};

enum class RefuseReason : std::uint16_t {
  Version = 1,      // the Hello's version is not spoken here
  NoSession = 2,    // the client is outside any graphical session
  TooMany = 3,      // too many connections from this user, or in all
  Malformed = 4,    // a message that did not parse; sent when it can be
  Unavailable = 5,  // the service cannot read the input devices
};

enum class CountState : std::uint8_t {
  Paused = 0,    // this client's session is not the active one on its seat
  Counting = 1,  // input of the seat comes to this client
};

struct Hello {
  std::uint16_t version = kVersion;
  std::uint16_t wants = WantKeys | WantPointer;
  std::uint32_t repeatDelayMs = 600;
  std::uint32_t repeatRateHz = 25;
};

struct Accept {
  std::uint16_t version = kVersion;
  std::uint16_t beatMs = 0;
};

struct Refuse {
  RefuseReason reason = RefuseReason::Malformed;
  std::string text;
};

// Pointer positions are fractions of the device's extent (touchscreens, pens,
// absolute pointers) in 1/kFractionOne units; motion is the accelerated
// relative motion in 1/kMotionOne pixels, folded within kFoldMs of event time;
// wheel motion is in 1/kWheelOne steps, folded likewise.
inline constexpr std::int32_t kFractionOne = 65535;
inline constexpr std::int32_t kMotionOne = 256;
inline constexpr std::int32_t kWheelOne = 120;
inline constexpr std::uint32_t kFoldMs = 10;
// Largest magnitudes a record may carry; the service folds into records no
// larger, a reader treats more as malformed.
inline constexpr std::int32_t kMaxMotion = 65536 * kMotionOne;
inline constexpr std::int32_t kMaxWheel = 1000 * kWheelOne;

// Record tags and their bytes after the tag.
enum class RecordKind : std::uint8_t {
  KeyDown = 1,       // nothing
  KeyRepeat = 2,     // nothing
  KeyUp = 3,         // nothing
  ButtonDown = 4,    // u8 button (Button)
  ButtonUp = 5,      // u8 button
  Wheel = 6,         // i32 vertical, i32 horizontal: 1/kWheelOne steps, positive down / right
  Motion = 7,        // i32 dx, i32 dy: 1/kMotionOne pixels
  Absolute = 8,      // u16 x, u16 y: fractions
  TouchDown = 9,     // u8 slot, u16 x, u16 y
  TouchMotion = 10,  // u8 slot, u16 x, u16 y
  TouchUp = 11,      // u8 slot (lifted or cancelled)
};

// Buttons by the X server's numbers, which the hook libraries already speak.
enum Button : std::uint8_t {
  ButtonLeft = 1,
  ButtonMiddle = 2,
  ButtonRight = 3,
  ButtonBack = 8,
  ButtonForward = 9,
  ButtonOther = 10,
};

struct Record {
  RecordKind kind = RecordKind::KeyDown;
  std::uint8_t index = 0;  // button or touch slot
  std::int32_t a = 0;      // dx, vertical wheel, or x
  std::int32_t b = 0;      // dy, horizontal wheel, or y

  bool IsKey() const {
    return kind == RecordKind::KeyDown || kind == RecordKind::KeyRepeat ||
           kind == RecordKind::KeyUp;
  }
  bool operator==(const Record&) const = default;
};

// The Button of a kernel button code (linux/input-event-codes.h), 0 for none.
std::uint8_t ButtonOfKernelCode(std::uint32_t code);

// Bytes a record takes on the wire, its tag included.
std::size_t RecordSize(RecordKind kind);

// Encoding: each appends one whole message to out.
void AppendHello(std::vector<std::uint8_t>& out, const Hello& hello);
void AppendRepeat(std::vector<std::uint8_t>& out, std::uint32_t delayMs, std::uint32_t rateHz);
void AppendAccept(std::vector<std::uint8_t>& out, const Accept& accept);
// The text is cut to kMaxRefuseText bytes at a whole UTF-8 character.
void AppendRefuse(std::vector<std::uint8_t>& out, RefuseReason reason, const std::string& text);
void AppendStatus(std::vector<std::uint8_t>& out, CountState state);
// As many Batch messages as the records need (each at most kMaxServerPayload);
// nothing for no records.
void AppendBatches(std::vector<std::uint8_t>& out, const std::vector<Record>& records);

// One message's type and payload, as the framer hands it out.
struct Message {
  std::uint8_t type = 0;
  const std::uint8_t* payload = nullptr;
  std::size_t size = 0;
};

// Cuts a byte stream into messages. Holds at most one message's bytes.
class Framer {
 public:
  explicit Framer(std::size_t maxPayload) : max_(maxPayload) {}

  enum class Result { NeedMore, Got, Bad };
  // Takes up to size bytes from data, stopping after one whole message;
  // taken says how many it used. Got: message holds the message until the
  // next call. Bad: the stream is malformed (a nonzero second header byte,
  // a length over the limit); the framer stays bad.
  Result Feed(const std::uint8_t* data, std::size_t size, std::size_t& taken, Message& message);
  // Bytes of an unfinished message held.
  std::size_t Pending() const { return buf_.size(); }
  bool IsBad() const { return bad_; }

 private:
  std::size_t max_;
  std::vector<std::uint8_t> buf_;
  bool bad_ = false;
};

// Decoding of one message's payload; false when it is malformed (wrong size,
// values out of range, unknown record tag, text that is not UTF-8).
bool ParseHello(const Message& m, Hello& out);
bool ParseRepeat(const Message& m, std::uint32_t& delayMs, std::uint32_t& rateHz);
bool ParseAccept(const Message& m, Accept& out);
bool ParseRefuse(const Message& m, Refuse& out);
bool ParseStatus(const Message& m, CountState& out);
// Appends the batch's records to out (out keeps what it had on failure too:
// a caller drops the connection anyway).
bool ParseBatch(const Message& m, std::vector<Record>& out);

}  // namespace talvenor_count
