#pragma once

#include <string>
#include <vector>

struct _GSettingsSchemaSource;
struct _GSettingsBackend;

// What the hook libraries need to know about the desktop session they run in:
// which way to read input, and on a Wayland session the screens and the key
// repeat the compositor announces.
namespace talvenor_hooks {

enum class InputBackend { XRecord, InputDevices };

// The way a running hook counts, as the libraries report it to the program
// (KeyboardHook_InputWay, MouseHook_InputWay): these numbers are part of the
// libraries' interface.
enum class InputWay : int { Nothing = 0, XRecord = 1, CountService = 2, InputDevices = 3 };

// A Wayland session (its type says so, or a Wayland display is named) reads
// input from the counting service or the kernel's input devices; anything else
// records the X server.
InputBackend ChooseBackend();

// A screen in the compositor's layout, in its logical pixels: the pixels the
// pointer moves by, and the X screen's pixels under XWayland.
struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The layout rectangle of an output at (x, y) whose current mode is w x h
// device pixels at an integer scale, turned by 90 or 270 degrees or not.
ScreenRect LayoutRect(int x, int y, int w, int h, int scale, bool turned);

struct SessionFacts {
  // The repeat a Wayland client is told to make; rate 0 means no repeats.
  int repeatDelayMs = 600;
  int repeatRateHz = 25;
  std::vector<ScreenRect> screens;  // empty: unknown
  std::string keymap;               // the compositor's XKB keymap, empty: unknown
  // The desktop turns tap-to-click on for touchpads; otherwise each touchpad
  // keeps libinput's default (off where it has a button).
  bool tapToClick = false;
};

// Whether the desktop named in desktops (XDG_CURRENT_DESKTOP: names split by
// ':') turns tapping on: GNOME's touchpad setting, read from the given schemas
// and settings store (the user's own when null). False where unknown.
bool ReadTapToClick(const char* desktops, ::_GSettingsSchemaSource* schemas = nullptr,
                    ::_GSettingsBackend* store = nullptr);

// Asks the Wayland compositor (when one answers) for its outputs, its keyboard
// repeat and keymap, and the desktop for its tapping; what cannot be learnt
// keeps its default. It runs where a hook starts (the user-interface thread):
// after limitMs it stops waiting for a compositor that does not answer and
// keeps what it has read.
SessionFacts ReadSessionFacts(int limitMs = 2000);

}  // namespace talvenor_hooks
