#include "Counter.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>

namespace talvenor_count {

using talvenor_hooks::InputEvent;

namespace {

// A stream that fell this far behind (a stalled service) is not caught up key
// by key: a repeat count no one could type is worse than a few lost repeats.
constexpr int kMaxRepeatsAtOnce = 1000;
// No wheel turns further than this in one report; more is a faulty device.
constexpr double kMaxSteps = 100;

std::int32_t Fraction(double v) {
  return static_cast<std::int32_t>(std::lround(std::clamp(v, 0.0, 1.0) * kFractionOne));
}

std::int32_t Fixed(double v, std::int32_t one, std::int32_t limit) {
  return static_cast<std::int32_t>(std::clamp(std::lround(v * one), long{-limit}, long{limit}));
}

}  // namespace

bool Counter::Repeats(std::uint32_t code) {
  switch (code) {
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT:
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL:
    case KEY_LEFTALT:
    case KEY_RIGHTALT:
    case KEY_LEFTMETA:
    case KEY_RIGHTMETA:
    case KEY_CAPSLOCK:
    case KEY_NUMLOCK:
    case KEY_SCROLLLOCK:
    case KEY_FN:
      return false;
    default:
      return true;
  }
}

void Counter::Add(ClientId id, std::uint16_t wants, std::uint32_t delayMs, std::uint32_t rateHz) {
  Client& c = clients_[id];
  c = Client{};
  c.wants = wants;
  SetRepeat(id, delayMs, rateHz);
}

void Counter::Remove(ClientId id) {
  clients_.erase(id);
}

void Counter::SetRepeat(ClientId id, std::uint32_t delayMs, std::uint32_t rateHz) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Client& c = it->second;
  c.delayUs = std::uint64_t{delayMs} * 1000u;
  c.intervalUs = rateHz ? 1000000u / rateHz : 0;
  if (!c.intervalUs) c.repeatCode = 0;
}

void Counter::SetReceiving(ClientId id, bool receiving) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  it->second.receiving = receiving;
  if (!receiving) it->second.repeatCode = 0;
}

bool Counter::Receiving(ClientId id) const {
  auto it = clients_.find(id);
  return it != clients_.end() && it->second.receiving;
}

void Counter::RepeatUntil(Client& c, std::uint64_t t, bool through) {
  int n = 0;
  while (c.repeatCode && (through ? c.due <= t : c.due < t)) {
    if (++n > kMaxRepeatsAtOnce) {
      c.due = t + c.intervalUs;
      break;
    }
    if (c.keys.size() < kMaxKeyRecords) c.keys.push_back(RecordKind::KeyRepeat);
    c.due += c.intervalUs;
  }
}

void Counter::Key(Client& c, const InputEvent& e) {
  // Repeats the held key made before this event come first.
  RepeatUntil(c, e.timeUs, false);
  if (c.keys.size() < kMaxKeyRecords)
    c.keys.push_back(e.pressed ? RecordKind::KeyDown : RecordKind::KeyUp);
  // The last key pressed repeats until it goes up or another key is pressed;
  // a modifier pressed meanwhile leaves it repeating.
  if (e.pressed && Repeats(e.code) && c.intervalUs) {
    c.repeatCode = e.code;
    c.due = e.timeUs + c.delayUs;
  } else if (!e.pressed && e.code == c.repeatCode) {
    c.repeatCode = 0;
  }
}

// Adds a pointer record, or folds it into the last one when that is of the
// same kind (and touch slot) in the same slice of time: motion and wheel add
// up, positions keep the latest.
void Counter::Fold(Client& c, RecordKind kind, std::uint8_t index, double a, double b,
                   std::uint64_t slice, bool add) {
  if (!c.pointer.empty()) {
    Pending& last = c.pointer.back();
    if (last.kind == kind && last.index == index && last.slice == slice) {
      last.a = add ? last.a + a : a;
      last.b = add ? last.b + b : b;
      return;
    }
  }
  if (c.pointer.size() < kMaxPointerRecords) c.pointer.push_back(Pending{kind, index, a, b, slice});
}

void Counter::Pointer(Client& c, const InputEvent& e) {
  const std::uint64_t slice = e.timeUs / (std::uint64_t{kFoldMs} * 1000u);
  switch (e.kind) {
    case InputEvent::Motion:
      Fold(c, RecordKind::Motion, 0, e.dx, e.dy, slice, true);
      break;
    case InputEvent::Scroll:
      Fold(c, RecordKind::Wheel, 0, std::clamp(e.dy, -kMaxSteps, kMaxSteps),
           std::clamp(e.dx, -kMaxSteps, kMaxSteps), slice, true);
      break;
    case InputEvent::Absolute:
      Fold(c, RecordKind::Absolute, 0, e.ax, e.ay, slice, false);
      break;
    case InputEvent::Button:
      if (const std::uint8_t b = ButtonOfKernelCode(e.code)) {
        if (c.pointer.size() < kMaxPointerRecords)
          c.pointer.push_back(
              Pending{e.pressed ? RecordKind::ButtonDown : RecordKind::ButtonUp, b, 0, 0, slice});
      }
      break;
    case InputEvent::TouchDown:
    case InputEvent::TouchMotion:
    case InputEvent::TouchUp: {
      if (e.code > 255) break;
      const auto slot = static_cast<std::uint8_t>(e.code);
      if (e.kind == InputEvent::TouchMotion) {
        Fold(c, RecordKind::TouchMotion, slot, e.ax, e.ay, slice, false);
      } else if (c.pointer.size() < kMaxPointerRecords) {
        c.pointer.push_back(
            Pending{e.kind == InputEvent::TouchDown ? RecordKind::TouchDown : RecordKind::TouchUp,
                    slot, e.ax, e.ay, slice});
      }
      break;
    }
    case InputEvent::Key:
      break;
  }
}

void Counter::OnInput(const InputEvent& e) {
  // Values no device can mean go no further.
  if (!std::isfinite(e.dx) || !std::isfinite(e.dy) || !std::isfinite(e.ax) || !std::isfinite(e.ay))
    return;
  const bool key = e.kind == InputEvent::Key;
  for (auto& [id, c] : clients_) {
    if (!c.receiving) continue;
    if (key && (c.wants & WantKeys))
      Key(c, e);
    else if (!key && (c.wants & WantPointer))
      Pointer(c, e);
  }
}

void Counter::Advance(std::uint64_t nowUs) {
  for (auto& [id, c] : clients_) RepeatUntil(c, nowUs, true);
}

bool Counter::Busy() const {
  for (const auto& [id, c] : clients_)
    if (c.repeatCode || !c.keys.empty() || !c.pointer.empty()) return true;
  return false;
}

std::vector<Record> Counter::Take(ClientId id) {
  std::vector<Record> out;
  auto it = clients_.find(id);
  if (it == clients_.end()) return out;
  Client& c = it->second;
  out.reserve(c.keys.size() + c.pointer.size());
  for (RecordKind k : c.keys) out.push_back(Record{k, 0, 0, 0});
  for (const Pending& p : c.pointer) {
    Record r{p.kind, p.index, 0, 0};
    switch (p.kind) {
      case RecordKind::Motion:
        r.a = Fixed(p.a, kMotionOne, kMaxMotion);
        r.b = Fixed(p.b, kMotionOne, kMaxMotion);
        // A move folded to nothing is no move.
        if (r.a == 0 && r.b == 0) continue;
        break;
      case RecordKind::Wheel:
        r.a = Fixed(p.a, kWheelOne, kMaxWheel);
        r.b = Fixed(p.b, kWheelOne, kMaxWheel);
        if (r.a == 0 && r.b == 0) continue;
        break;
      case RecordKind::Absolute:
      case RecordKind::TouchDown:
      case RecordKind::TouchMotion:
        r.a = Fraction(p.a);
        r.b = Fraction(p.b);
        break;
      default:
        break;
    }
    out.push_back(r);
  }
  c.keys.clear();
  c.pointer.clear();
  return out;
}

}  // namespace talvenor_count
