// What the service makes of a seat's input for each client: counts in the
// order they came, repeats of a held key at the client's delay and rate, no
// trace of which keys, and pointer input folded per slice of time.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CountProtocol.h"
#include "Counter.h"

using namespace talvenor_count;
using talvenor_hooks::InputEvent;

namespace {

constexpr std::uint64_t kMs = 1000;
// Far from zero, as a monotonic clock is.
constexpr std::uint64_t kStart = 5000000 * kMs;

InputEvent KeyEvent(std::uint32_t code, bool pressed, std::uint64_t ms) {
  InputEvent e;
  e.kind = InputEvent::Key;
  e.code = code;
  e.pressed = pressed;
  e.timeUs = kStart + ms * kMs;
  return e;
}

InputEvent Move(double dx, double dy, std::uint64_t us) {
  InputEvent e;
  e.kind = InputEvent::Motion;
  e.dx = dx;
  e.dy = dy;
  e.timeUs = kStart + us;
  return e;
}

// The bytes a client receives for a stream of events, with beats every beatMs
// from the start.
std::vector<std::uint8_t> Stream(Counter& c, Counter::ClientId id,
                                 const std::vector<InputEvent>& events, std::uint64_t untilMs,
                                 std::uint64_t beatMs = 80) {
  std::vector<std::uint8_t> out;
  std::size_t next = 0;
  for (std::uint64_t t = beatMs; t <= untilMs; t += beatMs) {
    while (next < events.size() && events[next].timeUs <= kStart + t * kMs)
      c.OnInput(events[next++]);
    c.Advance(kStart + t * kMs);
    AppendBatches(out, c.Take(id));
  }
  return out;
}

std::string Kinds(const std::vector<Record>& records) {
  std::string s;
  for (const Record& r : records) {
    switch (r.kind) {
      case RecordKind::KeyDown:
        s += 'D';
        break;
      case RecordKind::KeyRepeat:
        s += 'r';
        break;
      case RecordKind::KeyUp:
        s += 'U';
        break;
      default:
        s += '.';
    }
  }
  return s;
}

// A text typed at a fixed rhythm: each key down at 120 ms steps and up 60 ms
// later, Shift held around the characters given in shifted.
std::vector<InputEvent> Typed(const std::vector<std::uint32_t>& keys,
                              const std::vector<bool>& shifted) {
  std::vector<InputEvent> ev;
  std::uint64_t t = 0;
  for (std::size_t i = 0; i < keys.size(); ++i, t += 120) {
    if (shifted[i]) ev.push_back(KeyEvent(KEY_LEFTSHIFT, true, t));
    ev.push_back(KeyEvent(keys[i], true, t + 10));
    ev.push_back(KeyEvent(keys[i], false, t + 70));
    if (shifted[i]) ev.push_back(KeyEvent(KEY_LEFTSHIFT, false, t + 80));
  }
  return ev;
}

TEST(Counter, TwoTextsAtTheSameRhythmGiveTheSameBytes) {
  // "Hello world" and "Quiet river": same length, same shifts, other keys.
  const std::vector<std::uint32_t> hello = {KEY_H, KEY_E, KEY_L, KEY_L, KEY_O, KEY_SPACE,
                                            KEY_W, KEY_O, KEY_R, KEY_L, KEY_D};
  const std::vector<std::uint32_t> quiet = {KEY_Q, KEY_U, KEY_I, KEY_E, KEY_T, KEY_SPACE,
                                            KEY_R, KEY_I, KEY_V, KEY_E, KEY_R};
  const std::vector<bool> shifts = {true,  false, false, false, false, false,
                                    false, false, false, false, false};
  // A held key too, so repeats are part of the stream: Enter, then Backspace.
  auto withHeld = [](std::vector<InputEvent> ev, std::uint32_t held) {
    ev.push_back(KeyEvent(held, true, 1500));
    ev.push_back(KeyEvent(held, false, 2700));
    return ev;
  };
  Counter a, b;
  a.Add(1, WantKeys, 500, 30);
  b.Add(1, WantKeys, 500, 30);
  a.SetReceiving(1, true);
  b.SetReceiving(1, true);
  const auto sa = Stream(a, 1, withHeld(Typed(hello, shifts), KEY_ENTER), 3000);
  const auto sb = Stream(b, 1, withHeld(Typed(quiet, shifts), KEY_BACKSPACE), 3000);
  EXPECT_FALSE(sa.empty());
  EXPECT_EQ(sa, sb);
}

TEST(Counter, HeldKeysRepeatAtTheClientsDelayAndRate) {
  struct Case {
    std::uint32_t delayMs, rateHz;
    std::uint64_t heldMs;
    std::size_t repeats;
  };
  // A repeat falls due at delay, delay + 1/rate, ...; one due at the very
  // moment of the release does not happen.
  const Case cases[] = {
      {600, 25, 1000, 10},  // 600, 640, ..., 960 (1000 is the release)
      {600, 25, 599, 0},   {600, 25, 600, 0},
      {600, 25, 601, 1},   {250, 40, 1000, 30},  // 250, 275, ..., 975
      {300, 0, 2000, 0},                         // rate 0: no repeats at all
      {0, 10, 1000, 10},                         // no delay: at 0, 100, ..., 900
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.delayMs << " ms, " << c.rateHz << " Hz, held " << c.heldMs);
    Counter counter;
    counter.Add(1, WantKeys, c.delayMs, c.rateHz);
    counter.SetReceiving(1, true);
    counter.OnInput(KeyEvent(KEY_A, true, 0));
    // Beats while it is held make the repeats due by then...
    for (std::uint64_t t = 80; t < c.heldMs; t += 80) counter.Advance(kStart + t * kMs);
    counter.OnInput(KeyEvent(KEY_A, false, c.heldMs));
    counter.Advance(kStart + (c.heldMs + 5000) * kMs);
    const std::string kinds = Kinds(counter.Take(1));
    EXPECT_EQ(kinds, "D" + std::string(c.repeats, 'r') + "U");
    EXPECT_FALSE(counter.Busy());
  }
}

TEST(Counter, EachClientRepeatsAtItsOwnRateAndMayChangeIt) {
  Counter c;
  c.Add(1, WantKeys, 500, 10);
  c.Add(2, WantKeys, 200, 50);
  c.SetReceiving(1, true);
  c.SetReceiving(2, true);
  c.OnInput(KeyEvent(KEY_X, true, 0));
  c.OnInput(KeyEvent(KEY_X, false, 1000));
  EXPECT_EQ(Kinds(c.Take(1)), "D" + std::string(5, 'r') + "U");   // 500..900
  EXPECT_EQ(Kinds(c.Take(2)), "D" + std::string(40, 'r') + "U");  // 200..980
  c.SetRepeat(1, 100, 20);
  c.OnInput(KeyEvent(KEY_X, true, 2000));
  c.OnInput(KeyEvent(KEY_X, false, 2300));
  EXPECT_EQ(Kinds(c.Take(1)), "D" + std::string(4, 'r') + "U");  // 100, 150, 200, 250
}

TEST(Counter, ModifiersAndLocksNeverRepeatAndLeaveAHeldKeyRepeating) {
  const std::uint32_t keys[] = {KEY_LEFTSHIFT, KEY_RIGHTSHIFT, KEY_LEFTCTRL,  KEY_RIGHTCTRL,
                                KEY_LEFTALT,   KEY_RIGHTALT,   KEY_LEFTMETA,  KEY_RIGHTMETA,
                                KEY_CAPSLOCK,  KEY_NUMLOCK,    KEY_SCROLLLOCK};
  for (std::uint32_t k : keys) {
    SCOPED_TRACE(k);
    Counter c;
    c.Add(1, WantKeys, 100, 50);
    c.SetReceiving(1, true);
    c.OnInput(KeyEvent(k, true, 0));
    c.Advance(kStart + 3000 * kMs);
    c.OnInput(KeyEvent(k, false, 3000));
    EXPECT_EQ(Kinds(c.Take(1)), "DU");
    // Held under a repeating key, it does not stop that key.
    c.OnInput(KeyEvent(KEY_J, true, 4000));
    c.OnInput(KeyEvent(k, true, 4050));
    c.OnInput(KeyEvent(k, false, 4060));
    c.OnInput(KeyEvent(KEY_J, false, 4200));
    EXPECT_EQ(Kinds(c.Take(1)), "DDU" + std::string(5, 'r') + "U");  // 4100 .. 4180
  }
}

TEST(Counter, AnotherKeyTakesTheRepeatOverAndTheFirstKeysReleaseDoesNotStopIt) {
  Counter c;
  c.Add(1, WantKeys, 100, 10);
  c.SetReceiving(1, true);
  c.OnInput(KeyEvent(KEY_A, true, 0));
  c.OnInput(KeyEvent(KEY_B, true, 150));  // a repeated at 100
  c.OnInput(KeyEvent(KEY_A, false, 200));
  c.OnInput(KeyEvent(KEY_B, false, 480));  // b at 250, 350, 450
  EXPECT_EQ(Kinds(c.Take(1)), "DrDUrrrU");
}

TEST(Counter, OnlyReceivingClientsGetInputAndALeavingClientLosesItsHeldKey) {
  Counter c;
  c.Add(1, WantKeys | WantPointer, 100, 10);
  c.Add(2, WantKeys | WantPointer, 100, 10);
  c.SetReceiving(1, true);
  c.OnInput(KeyEvent(KEY_A, true, 0));
  c.OnInput(Move(3, 4, 10 * kMs));
  EXPECT_TRUE(c.Take(2).empty());
  EXPECT_EQ(Kinds(c.Take(1)), "D.");
  // The seat changes hands while the key is held: no repeats go to either.
  c.SetReceiving(1, false);
  c.SetReceiving(2, true);
  c.Advance(kStart + 2000 * kMs);
  EXPECT_TRUE(c.Take(1).empty());
  EXPECT_TRUE(c.Take(2).empty());
  EXPECT_FALSE(c.Busy());
  c.OnInput(KeyEvent(KEY_A, false, 2100));
  EXPECT_EQ(Kinds(c.Take(2)), "U");
}

TEST(Counter, ClientsGetOnlyWhatTheyAskedFor) {
  Counter c;
  c.Add(1, WantKeys, 600, 25);
  c.Add(2, WantPointer, 600, 25);
  c.SetReceiving(1, true);
  c.SetReceiving(2, true);
  c.OnInput(KeyEvent(KEY_A, true, 0));
  c.OnInput(Move(1, 1, 1000));
  InputEvent click;
  click.kind = InputEvent::Button;
  click.code = BTN_LEFT;
  click.pressed = true;
  click.timeUs = kStart + 2000;
  c.OnInput(click);
  c.OnInput(KeyEvent(KEY_A, false, 100));
  EXPECT_EQ(Kinds(c.Take(1)), "DU");
  const auto pointer = c.Take(2);
  ASSERT_EQ(pointer.size(), 2u);
  EXPECT_EQ(pointer[0].kind, RecordKind::Motion);
  EXPECT_EQ(pointer[1], (Record{RecordKind::ButtonDown, ButtonLeft, 0, 0}));
}

TEST(Counter, PointerInputFoldsPerSliceAndKeepsItsOrder) {
  Counter c;
  c.Add(1, WantPointer, 600, 25);
  c.SetReceiving(1, true);
  // An 8000 Hz mouse: 400 moves of (0.5, -0.25) over 50 ms.
  for (int i = 0; i < 400; ++i) c.OnInput(Move(0.5, -0.25, 125u * i));
  auto records = c.Take(1);
  ASSERT_EQ(records.size(), 5u);  // one per 10 ms
  double sx = 0, sy = 0;
  for (const Record& r : records) {
    EXPECT_EQ(r.kind, RecordKind::Motion);
    sx += r.a;
    sy += r.b;
  }
  EXPECT_EQ(sx, 200.0 * kMotionOne);
  EXPECT_EQ(sy, -100.0 * kMotionOne);

  // A click between moves of one slice splits them; positions keep the latest
  // of their slice; wheels add up; buttons never fold.
  InputEvent down;
  down.kind = InputEvent::Button;
  down.code = BTN_RIGHT;
  down.pressed = true;
  down.timeUs = kStart + 100 * kMs + 2;
  InputEvent up = down;
  up.pressed = false;
  up.timeUs += 1;
  InputEvent abs1;
  abs1.kind = InputEvent::Absolute;
  abs1.ax = 0.25;
  abs1.ay = 0.5;
  abs1.timeUs = kStart + 100 * kMs + 4;
  InputEvent abs2 = abs1;
  abs2.ax = 2.0;  // off the device: held on its edge
  abs2.ay = -1;
  abs2.timeUs += 1;
  InputEvent wheel;
  wheel.kind = InputEvent::Scroll;
  wheel.dy = 1;
  wheel.timeUs = kStart + 100 * kMs + 6;
  InputEvent wheel2 = wheel;
  wheel2.dy = 0.5;
  wheel2.dx = -1e9;  // a faulty device: at most 100 steps
  wheel2.timeUs += 1;
  c.OnInput(Move(1, 0, 100 * kMs));
  c.OnInput(Move(1, 0, 100 * kMs + 1));
  c.OnInput(down);
  c.OnInput(up);
  c.OnInput(Move(0, 2, 100 * kMs + 3));
  c.OnInput(abs1);
  c.OnInput(abs2);
  c.OnInput(wheel);
  c.OnInput(wheel2);
  InputEvent nan = Move(std::numeric_limits<double>::quiet_NaN(), 0, 100 * kMs + 8);
  c.OnInput(nan);
  records = c.Take(1);
  const std::vector<Record> expected = {
      {RecordKind::Motion, 0, 2 * kMotionOne, 0}, {RecordKind::ButtonDown, ButtonRight, 0, 0},
      {RecordKind::ButtonUp, ButtonRight, 0, 0},  {RecordKind::Motion, 0, 0, 2 * kMotionOne},
      {RecordKind::Absolute, 0, kFractionOne, 0}, {RecordKind::Wheel, 0, 180, -100 * kWheelOne},
  };
  EXPECT_EQ(records, expected);
}

TEST(Counter, TouchesKeepTheirSlotsAndTheirLatestPositionPerSlice) {
  Counter c;
  c.Add(1, WantPointer, 600, 25);
  c.SetReceiving(1, true);
  auto touch = [](InputEvent::Kind kind, std::uint32_t slot, double x, double y, std::uint64_t us) {
    InputEvent e;
    e.kind = kind;
    e.code = slot;
    e.ax = x;
    e.ay = y;
    e.timeUs = kStart + us;
    return e;
  };
  c.OnInput(touch(InputEvent::TouchDown, 0, 0.5, 0.5, 0));
  c.OnInput(touch(InputEvent::TouchDown, 1, 0.1, 0.1, 1));
  c.OnInput(touch(InputEvent::TouchMotion, 0, 0.6, 0.5, 2));
  c.OnInput(touch(InputEvent::TouchMotion, 0, 0.7, 0.5, 3));
  c.OnInput(touch(InputEvent::TouchMotion, 1, 0.2, 0.1, 4));
  c.OnInput(touch(InputEvent::TouchMotion, 0, 0.8, 0.5, 20 * kMs));
  c.OnInput(touch(InputEvent::TouchUp, 0, 0, 0, 21 * kMs));
  c.OnInput(touch(InputEvent::TouchDown, 300, 0.1, 0.1, 22 * kMs));  // no such slot
  const auto f = [](double v) { return static_cast<std::int32_t>(v * kFractionOne + 0.5); };
  const std::vector<Record> expected = {
      {RecordKind::TouchDown, 0, f(0.5), f(0.5)},   {RecordKind::TouchDown, 1, f(0.1), f(0.1)},
      {RecordKind::TouchMotion, 0, f(0.7), f(0.5)}, {RecordKind::TouchMotion, 1, f(0.2), f(0.1)},
      {RecordKind::TouchMotion, 0, f(0.8), f(0.5)}, {RecordKind::TouchUp, 0, 0, 0},
  };
  EXPECT_EQ(c.Take(1), expected);
}

TEST(Counter, AFloodIsCutAtTheBoundAndAStalledRepeatDoesNotCatchUpWithoutEnd) {
  Counter c;
  c.Add(1, WantKeys | WantPointer, 0, 1000);
  c.SetReceiving(1, true);
  for (int i = 0; i < 5000; ++i) {
    c.OnInput(KeyEvent(KEY_A, i % 2 == 0, 0));
    InputEvent b;
    b.kind = InputEvent::Button;
    b.code = BTN_LEFT;
    b.pressed = i % 2 == 0;
    b.timeUs = kStart;
    c.OnInput(b);
  }
  auto records = c.Take(1);
  EXPECT_EQ(records.size(), Counter::kMaxKeyRecords + Counter::kMaxPointerRecords);
  // Held, then the service stalls for an hour: at most a bounded burst.
  c.OnInput(KeyEvent(KEY_A, true, 10));
  c.Advance(kStart + 3600 * 1000 * kMs);
  records = c.Take(1);
  EXPECT_LE(records.size(), Counter::kMaxKeyRecords);
  c.Advance(kStart + 3600 * 1000 * kMs + 10 * kMs);
  EXPECT_LE(c.Take(1).size(), 11u);
}

}  // namespace
