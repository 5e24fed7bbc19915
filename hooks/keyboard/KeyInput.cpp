#include "KeyInput.h"

#include "platform/keyboard/WinKeys.h"

namespace talvenor_hooks {

using namespace platform::keys;

namespace {
constexpr unsigned kNumLockKeycode = 69 + 8;
// A stream that fell this far behind (a stalled thread) is not caught up key
// by key: a repeat count no one could type is worse than a few lost repeats.
constexpr int kMaxRepeatsAtOnce = 1000;
}  // namespace

std::bitset<256> KeyInput::DefaultRepeats() {
  std::bitset<256> r;
  for (unsigned k = 8; k < 256; ++k) {
    switch (PositionOfKeycode(k).vk) {
      case VK_NONE:
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_MENU:
      case VK_LWIN:
      case VK_RWIN:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
        break;
      default:
        r.set(k);
    }
  }
  return r;
}

void KeyInput::SetLayout(const std::uint32_t keysyms[256], const std::bitset<256>& repeats) {
  encoder_.SetLayout(keysyms);
  repeats_ = repeats;
}

void KeyInput::SetRepeat(int delayMs, int rateHz) {
  delayUs_ = delayMs > 0 ? static_cast<std::uint64_t>(delayMs) * 1000u : 0;
  intervalUs_ = rateHz > 0 ? 1000000u / static_cast<std::uint64_t>(rateHz) : 0;
  if (!intervalUs_) repeatKey_ = 0;
}

void KeyInput::Reset() {
  const char none[32] = {};
  encoder_.SetKeysDown(none);
  beyondDown_.reset();
  numLock_ = false;
  repeatKey_ = 0;
}

void KeyInput::Emit(bool press, unsigned keycode) {
  const KeyEncoder::Keystroke k = encoder_.Encode(press, keycode, numLock_ ? 0x10u : 0u);
  post_(context_, k.vk, static_cast<std::intptr_t>(static_cast<std::int32_t>(k.data)));
}

// Keys past the X range all encode as key code 0; each keeps its own state.
void KeyInput::EmitBeyond(bool press, std::uint32_t code) {
  const std::size_t i = code % beyondDown_.size();
  encoder_.SetDown(0, beyondDown_.test(i));
  beyondDown_.set(i, press);
  Emit(press, 0);
}

void KeyInput::RepeatUntil(std::uint64_t t, bool through) {
  int n = 0;
  while (repeatKey_ && (through ? due_ <= t : due_ < t)) {
    if (++n > kMaxRepeatsAtOnce) {
      due_ = t + intervalUs_;
      break;
    }
    Emit(true, repeatKey_);
    due_ += intervalUs_;
  }
}

void KeyInput::OnInput(const InputEvent& e) {
  if (e.kind != InputEvent::Key) return;
  // Repeats the held key made before this event come first.
  RepeatUntil(e.timeUs, false);
  // Key codes beyond the X range have no Windows code.
  const unsigned keycode = e.code <= 247 ? e.code + 8 : 0;
  if (e.pressed && keycode == kNumLockKeycode) numLock_ = !numLock_;
  if (keycode)
    Emit(e.pressed, keycode);
  else
    EmitBeyond(e.pressed, e.code);
  // A modifier pressed meanwhile leaves the held key repeating.
  if (e.pressed && keycode && repeats_.test(keycode) && intervalUs_) {
    repeatKey_ = keycode;
    due_ = e.timeUs + delayUs_;
  } else if (!e.pressed && keycode == repeatKey_) {
    repeatKey_ = 0;
  }
}

void KeyInput::OnTime(std::uint64_t nowUs) {
  RepeatUntil(nowUs, true);
}

KeyEncoder::Keystroke CountedKeys::Keystroke(talvenor_count::RecordKind kind) {
  using talvenor_count::RecordKind;
  // Repeat count 1; the previous-state bit marks a repeat, and a key going up
  // was down before.
  switch (kind) {
    case RecordKind::KeyDown:
      return {VK_UNKNOWN, 1u};
    case RecordKind::KeyRepeat:
      return {VK_UNKNOWN, 1u | kPreviousBit};
    case RecordKind::KeyUp:
      return {VK_UNKNOWN, 1u | kPreviousBit | kTransitionBit};
    default:
      return {VK_UNKNOWN, 0};
  }
}

void CountedKeys::OnRecord(const talvenor_count::Record& record) {
  const KeyEncoder::Keystroke k = Keystroke(record.kind);
  if (k.data) post_(context_, k.vk, static_cast<std::intptr_t>(static_cast<std::int32_t>(k.data)));
}

}  // namespace talvenor_hooks
