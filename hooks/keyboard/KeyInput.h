#pragma once

#include <bitset>
#include <cstdint>

#include "InputEvent.h"
#include "KeyEncoder.h"
#include "ServiceClient.h"

// Key events read from the kernel's input devices, made into the keystrokes
// the program is posted: the virtual-key code and key data of each press and
// release, and the auto-repeats a Wayland client would make of a held key
// (the devices report none): the last key pressed repeats after the delay, at
// the rate, until it goes up or another key is pressed.
namespace talvenor_hooks {

class KeyInput : public InputSink {
 public:
  using Post = void (*)(void* context, std::uintptr_t vk, std::intptr_t data);
  KeyInput(Post post, void* context) : post_(post), context_(context) {}

  // keysyms as KeyEncoder::SetLayout takes them; repeats[k]: key code k repeats.
  void SetLayout(const std::uint32_t keysyms[256], const std::bitset<256>& repeats);
  // delayMs before the first repeat, then rateHz repeats a second (0: none).
  void SetRepeat(int delayMs, int rateHz);
  // Every key up, nothing repeating, Num Lock off.
  void Reset();

  void OnInput(const InputEvent& event) override;
  void OnTime(std::uint64_t nowUs) override;
  std::uint64_t NextDueUs() const override { return repeatKey_ ? due_ : 0; }
  const char* ThreadName() const override { return "keyboardhook"; }
  bool Wants(bool keyboard, bool) const override { return keyboard; }

  // The keys that repeat when nothing else is known: all but the modifiers
  // and the lock keys.
  static std::bitset<256> DefaultRepeats();

 private:
  // Posts the repeats due before (or, with through, at) time t.
  void RepeatUntil(std::uint64_t t, bool through);
  void Emit(bool press, unsigned keycode);
  void EmitBeyond(bool press, std::uint32_t code);

  Post post_;
  void* context_;
  KeyEncoder encoder_;
  std::bitset<256> repeats_ = DefaultRepeats();
  std::bitset<1024> beyondDown_;  // kernel codes past the X range that are down
  bool numLock_ = false;
  unsigned repeatKey_ = 0;  // X key code, 0 for none
  std::uint64_t due_ = 0;
  std::uint64_t delayUs_ = 600000, intervalUs_ = 40000;
};

// Key records from the counting service, which name no key: each becomes a
// keystroke with a neutral virtual-key code and no scan code that tells only
// down, repeat (the service made it at the session's delay and rate) or up.
class CountedKeys : public CountSink {
 public:
  CountedKeys(KeyInput::Post post, void* context) : post_(post), context_(context) {}

  void OnRecord(const talvenor_count::Record& record) override;
  const char* ThreadName() const override { return "keyboardhook"; }

  // The keystroke of a key record, 0 data for a record that is no key.
  static KeyEncoder::Keystroke Keystroke(talvenor_count::RecordKind kind);

 private:
  KeyInput::Post post_;
  void* context_;
};

}  // namespace talvenor_hooks
