// When the service reads the devices next: a stream of moves gathers for a
// window sized so that no device's kernel buffer fills within it; everything
// else is read as it comes.
#include <gtest/gtest.h>

#include <vector>

#include "Gather.h"

using talvenor_count::MoveGather;
using talvenor_hooks::InputEvent;

namespace {

InputEvent At(InputEvent::Kind kind, std::uint64_t timeUs) {
  InputEvent e;
  e.kind = kind;
  e.timeUs = timeUs;
  return e;
}

// Reports every gapUs from startUs.
std::vector<InputEvent> Stream(std::uint64_t startUs, int n, std::uint64_t gapUs,
                               InputEvent::Kind kind = InputEvent::Motion) {
  std::vector<InputEvent> v;
  for (int i = 0; i < n; ++i) v.push_back(At(kind, startUs + std::uint64_t(i) * gapUs));
  return v;
}

TEST(MoveGather, GathersAStreamForAWindowItsDeviceBufferHolds) {
  const std::uint64_t w = MoveGather::kWindowUs;
  const auto key = [](std::uint64_t t) { return std::vector<InputEvent>{At(InputEvent::Key, t)}; };
  const struct {
    const char* what;
    // Reads: the events each one handed on, and the wait expected after it.
    std::vector<std::pair<std::vector<InputEvent>, std::uint64_t>> reads;
  } cases[] = {
      {"a 1000 Hz mouse read move by move, then gathered",
       {{Stream(1000000, 1, 0), 0}, {Stream(1001000, 1, 0), w}, {Stream(1002000, 16, 1000), w}}},
      {"an 8000 Hz mouse waits no longer than its buffer holds",
       {{Stream(1000000, 2, 125), MoveGather::kMinWindowUs},
        {Stream(1000250, 16, 125), MoveGather::kMinWindowUs}}},
      {"a 2000 Hz mouse", {{Stream(1000000, 4, 500), 8000}}},
      {"a 125 Hz mouse still gathers", {{Stream(1000000, 1, 0), 0}, {Stream(1008000, 1, 0), w}}},
      {"keys and clicks never wait",
       {{key(1000000), 0}, {key(1000500), 0}, {{At(InputEvent::Button, 1000700)}, 0}}},
      {"a lone move after a pause is read as it comes",
       {{Stream(1000000, 3, 1000), w}, {{}, 0}, {Stream(1500000, 1, 0), 0}}},
      {"the end of a stream ends the gathering",
       {{Stream(1000000, 3, 1000), w}, {Stream(1003000, 2, 1000), w}, {{}, 0}}},
      {"a key amid a stream leaves it gathering",
       {{{At(InputEvent::Motion, 1000000), At(InputEvent::Key, 1000400),
          At(InputEvent::Motion, 1001000)},
         w}}},
      {"touch and pen positions and touchpad scrolling stream too",
       {{Stream(1000000, 3, 1000, InputEvent::TouchMotion), w},
        {Stream(2000000, 3, 1000, InputEvent::Absolute), w},
        {Stream(3000000, 3, 1000, InputEvent::Scroll), w}}},
      {"times out of order between devices give the shortest window",
       {{{At(InputEvent::Motion, 1001000), At(InputEvent::Motion, 1000000)},
         MoveGather::kMinWindowUs}}},
  };
  for (const auto& c : cases) {
    MoveGather g;
    int i = 0;
    for (const auto& [events, want] : c.reads) {
      for (const InputEvent& e : events) g.Event(e);
      EXPECT_EQ(g.AfterRead(), want) << c.what << ", read " << i;
      ++i;
    }
  }
}

}  // namespace
