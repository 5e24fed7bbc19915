#include "monitor/CPKeyHook.h"

#include <algorithm>
#include <climits>

#include "platform/keyboard/Keyboard.h"
#include "platform/keyboard/WinKeys.h"

TCPKeyHook* KeyHook = nullptr;

std::int32_t TCPKeyHook::repeatCount_ = 0;

namespace {

THookLibrary<TKeyboardHookLibrary> g_library("libkeyboardhook.so", [](void* lib,
                                                                      TKeyboardHookLibrary& t) {
  hooklib::Resolve(lib, "KeyboardHook_DevicesUnreadable", t.DevicesUnreadable);
  hooklib::Resolve(lib, "KeyboardHook_InputWay", t.InputWay);
  return hooklib::Resolve(lib, "KeyboardHook_Start", t.Start) &&
         hooklib::Resolve(lib, "KeyboardHook_Stop", t.Stop);
});

}  // namespace

const TKeyboardHookLibrary& KeyboardHookLibrary() {
  return g_library.Get();
}

void SetKeyboardHookLibrary(const TKeyboardHookLibrary* library) {
  g_library.Replace(library);
}

TCPKeyHook::TCPKeyHook(QObject* AOwner)
    : THookComponent(AOwner, 1124, [] { return g_library.Functions(); }) {
  repeatCount_ = 0;
  char name[10] = {};
  platform::GetKeyboard().GetKeyboardLayoutName(name);
  name[9] = 0;
  keyboardLayout_ = QString::fromLatin1(name);
}

TCPKeyHook::~TCPKeyHook() {
  if (KeyHook == this) KeyHook = nullptr;
}

void TCPKeyHook::HandleHookMsg(platform::WPARAM wParam, platform::LPARAM lParam) {
  using namespace platform::keys;
  TKeyNames names;  // all NUL
  TKeyStates states;
  const auto data = static_cast<std::uint32_t>(lParam);
  states.KeyDown = (data & kTransitionBit) == 0;
  states.WasDown = (data & kPreviousBit) != 0;
  states.AltDown = (data & kContextBit) != 0;
  states.Bit28 = (data & (1u << 28)) != 0;
  states.ExtendedKey = (data & kExtendedBit) != 0;

  platform::Keyboard& keyboard = platform::GetKeyboard();
  states.CtrlDown = keyboard.GetKeyState(VK_CONTROL) < 0;
  states.ShiftDown = keyboard.GetKeyState(VK_SHIFT) < 0;

  if (states.WasDown && states.KeyDown) {
    if (repeatCount_ < INT32_MAX) ++repeatCount_;
  } else {
    repeatCount_ = 0;
  }
  states.RepeatCount = repeatCount_;

  std::uint8_t keyState[256] = {};
  keyboard.GetKeyboardState(keyState);
  char buffer[101] = {};
  keyboard.GetKeyNameText(static_cast<std::int32_t>(data), buffer, sizeof buffer);
  buffer[100] = 0;
  std::copy(buffer, buffer + sizeof buffer, names.KeyName);
  char out[2] = {};
  if (keyboard.ToAscii(static_cast<platform::UINT>(wParam), data, keyState, out, 0) != 0)
    names.KeyChar = out[0];

  if (OnKey) OnKey(this, states, names);
}
