// libkeyboardhook.so: posts a message to a window for every key press and
// release on the desktop: recorded from the X server on an X11 session, read
// from the counting service or the kernel's input devices on a Wayland session.
// Our headers come before Xlib's, whose macros (Status, None) would break them.
#include "HookHost.h"
#include "KeyEncoder.h"
#include "KeyInput.h"

// Xlib after ours.
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon.h>

#include <bitset>
#include <cstdint>

namespace {

using talvenor_hooks::DeviceEvent;
using talvenor_hooks::HookHost;
using talvenor_hooks::KeyEncoder;
using talvenor_hooks::KeyInput;
using talvenor_hooks::Recorder;
using talvenor_hooks::SessionFacts;

HookHost& Host();

class KeyboardClient : public Recorder::Client {
 public:
  KeyEncoder encoder;  // recorder thread only, once started

  const char* ThreadName() const override { return "keyboardhook"; }

  void OnEvent(const DeviceEvent& e) override {
    if (e.type != KeyPress && e.type != KeyRelease) return;
    const KeyEncoder::Keystroke k = encoder.Encode(e.type == KeyPress, e.detail, e.state);
    Host().Post(k.vk, static_cast<std::intptr_t>(static_cast<std::int32_t>(k.data)));
  }
};

KeyboardClient g_client;
KeyInput g_input(HookHost::PostThunk, &Host());
talvenor_hooks::CountedKeys g_counted(HookHost::PostThunk, &Host());

// Reads the layout and the keys that are down, before recording begins.
bool ReadKeyboard(Display* dpy) {
  int minKey = 0, maxKey = 0;
  XDisplayKeycodes(dpy, &minKey, &maxKey);
  std::uint32_t syms[256] = {};
  int perKey = 0;
  KeySym* map =
      XGetKeyboardMapping(dpy, static_cast<KeyCode>(minKey), maxKey - minKey + 1, &perKey);
  if (map) {
    for (int k = minKey; k <= maxKey && k < 256; ++k)
      syms[k] = static_cast<std::uint32_t>(map[(k - minKey) * perKey]);
    XFree(map);
  }
  g_client.encoder.SetLayout(syms);

  unsigned numLock = 0;
  if (XModifierKeymap* mods = XGetModifierMapping(dpy)) {
    const KeyCode numKey = XKeysymToKeycode(dpy, 0xff7f /* Num_Lock */);
    for (int m = 0; m < 8 && numKey; ++m)
      for (int i = 0; i < mods->max_keypermod; ++i)
        if (mods->modifiermap[m * mods->max_keypermod + i] == numKey) numLock |= 1u << m;
    XFreeModifiermap(mods);
  }
  if (numLock) g_client.encoder.SetNumLockMask(numLock);

  char keys[32] = {};
  XQueryKeymap(dpy, keys);
  g_client.encoder.SetKeysDown(keys);
  return true;
}

// The compositor's keymap where it told us, else the one the environment names
// (XKB_DEFAULT_LAYOUT and the rest), for the letters and which keys repeat.
void PrepareInput(const SessionFacts& facts) {
  std::uint32_t syms[256] = {};
  std::bitset<256> repeats = KeyInput::DefaultRepeats();
  if (xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    xkb_keymap* keymap = nullptr;
    if (!facts.keymap.empty())
      keymap = xkb_keymap_new_from_string(ctx, facts.keymap.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                          XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) keymap = xkb_keymap_new_from_names(ctx, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap) {
      for (unsigned k = 8; k < 256; ++k) {
        const xkb_keysym_t* found = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, k, 0, 0, &found) > 0) syms[k] = found[0];
        if (xkb_keymap_key_get_name(keymap, k)) repeats.set(k, xkb_keymap_key_repeats(keymap, k));
      }
      xkb_keymap_unref(keymap);
    }
    xkb_context_unref(ctx);
  }
  g_input.SetLayout(syms, repeats);
  g_input.SetRepeat(facts.repeatDelayMs, facts.repeatRateHz);
  g_input.Reset();
}

HookHost& Host() {
  static HookHost host({KeyPress, KeyRelease, &g_client, ReadKeyboard, &g_input, PrepareInput,
                        &g_counted, talvenor_count::WantKeys, [] { g_input.Reset(); }});
  return host;
}

}  // namespace

// Starts posting message to window for every key event. With disable set the
// hook runs but posts nothing. A running hook takes the new window, message
// and flag. False with no display to record, no input device to read on a
// Wayland session, or when the program has no posting function.
extern "C" __attribute__((visibility("default"))) bool KeyboardHook_Start(std::uintptr_t window,
                                                                          std::uint32_t message,
                                                                          bool disable) {
  return Host().Start(window, message, disable);
}

// Ends posting. Harmless when nothing runs; false then.
extern "C" __attribute__((visibility("default"))) bool KeyboardHook_Stop() {
  return Host().Stop();
}

// True when the last start was on a Wayland session and found neither the
// counting service nor an input device this user may read.
extern "C" __attribute__((visibility("default"))) bool KeyboardHook_DevicesUnreadable() {
  return Host().Unreadable();
}

// The way keys are counted: 0 none, 1 X RECORD, 2 the counting service, 3 the
// input devices read directly.
extern "C" __attribute__((visibility("default"))) int KeyboardHook_InputWay() {
  return static_cast<int>(Host().Way());
}
