#pragma once

#include <string>
#include <vector>

// What the hook libraries need to know about the desktop session they run in:
// which way to read input, and on a Wayland session the screens and the key
// repeat the compositor announces.
namespace talvenor_hooks {

enum class InputBackend { XRecord, InputDevices };

// A Wayland session (its type says so, or a Wayland display is named) reads
// the kernel's input devices; anything else records the X server.
InputBackend ChooseBackend();

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;  // device pixels
};

struct SessionFacts {
  // The repeat a Wayland client is told to make; rate 0 means no repeats.
  int repeatDelayMs = 600;
  int repeatRateHz = 25;
  std::vector<ScreenRect> screens;  // empty: unknown
  int scale = 1;                    // device pixels per unit of pointer motion
  std::string keymap;               // the compositor's XKB keymap, empty: unknown
};

// Asks the Wayland compositor (when one answers) for its outputs, its keyboard
// repeat and keymap; what cannot be learnt keeps its default.
SessionFacts ReadSessionFacts();

}  // namespace talvenor_hooks
