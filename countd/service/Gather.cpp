#include "Gather.h"

#include <algorithm>

namespace talvenor_count {

using talvenor_hooks::InputEvent;

void MoveGather::Event(const InputEvent& e) {
  // What streams: relative and absolute motion, touch motion, and the
  // scrolling of a touchpad, which reports as often as it moves.
  switch (e.kind) {
    case InputEvent::Motion:
    case InputEvent::Absolute:
    case InputEvent::TouchMotion:
    case InputEvent::Scroll:
      break;
    default:
      return;
  }
  if (moves_++ == 0) first_ = e.timeUs;
  last_ = e.timeUs;
}

std::uint64_t MoveGather::AfterRead() {
  const std::uint64_t moves = moves_, first = first_, last = last_, previous = previous_;
  moves_ = 0;
  // No move (keys, clicks, or the end of a stream): read as input comes.
  if (moves == 0) return 0;
  previous_ = last;
  // The time between two reports of the stream, from this read's moves, or
  // from its one move and the last one before.
  std::uint64_t gap;
  if (moves >= 2)
    gap = last >= first ? (last - first) / (moves - 1) : 0;
  else if (previous && last >= previous)
    gap = last - previous;
  else
    return 0;
  // A move that came a window or more after the one before starts nothing.
  if (gap >= kWindowUs) return 0;
  return std::clamp(gap * kReportsPerWindow, kMinWindowUs, kWindowUs);
}

}  // namespace talvenor_count
