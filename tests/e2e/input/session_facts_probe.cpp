// A test program: prints what the hook libraries learn from the Wayland
// compositor named by WAYLAND_DISPLAY (key repeat, keymap, screens in layout
// pixels), one fact a line. The keymap is shown by its size and whether XKB
// compiles it, as the keyboard hook does.
//
//   session_facts_probe            asks once
//   session_facts_probe --keyboard asks until the compositor announces a
//                                  keyboard (its keymap), 20 s at most
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <xkbcommon/xkbcommon.h>

#include "Session.h"

using talvenor_hooks::ReadSessionFacts;
using talvenor_hooks::SessionFacts;

int main(int argc, char** argv) {
  const bool keyboard = argc > 1 && std::strcmp(argv[1], "--keyboard") == 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto started = std::chrono::steady_clock::now();
  SessionFacts facts = ReadSessionFacts();
  while (keyboard && facts.keymap.empty() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    facts = ReadSessionFacts();
  }
  const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count());
  std::printf("repeat %d %d\n", facts.repeatDelayMs, facts.repeatRateHz);
  const char* keymap = "-";
  if (!facts.keymap.empty()) {
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    xkb_keymap* compiled =
        ctx ? xkb_keymap_new_from_string(ctx, facts.keymap.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                         XKB_KEYMAP_COMPILE_NO_FLAGS)
            : nullptr;
    keymap = compiled ? "compiles" : "broken";
    if (compiled) xkb_keymap_unref(compiled);
    if (ctx) xkb_context_unref(ctx);
  }
  std::printf("keymap %zu %s\n", facts.keymap.size(), keymap);
  for (const auto& s : facts.screens) std::printf("screen %d %d %d %d\n", s.x, s.y, s.w, s.h);
  std::printf("took %ld ms\n", ms);
  return keyboard && facts.keymap.empty() ? 2 : 0;
}
