#pragma once

#include <cstdint>

#include "InputEvent.h"

// When the service reads the devices next. A mouse that moves wakes a reader
// once per report, up to 1000 times a second or more; nothing a client gets
// needs that (motion is folded per interval and sent once a beat), so while
// a stream of moves comes in, the devices are read again only after a window
// in which the stream gathers in the kernel's buffers. Lone events (keys,
// clicks, a single move) are read as soon as they come. The window is short
// enough that a device's kernel buffer never fills within it, even at a high
// report rate: an overflowing buffer would lose moves.
namespace talvenor_count {

class MoveGather {
 public:
  // The longest wait: well under a beat, as the hook libraries wait.
  static constexpr std::uint64_t kWindowUs = 16000;
  static constexpr std::uint64_t kMinWindowUs = 2000;
  // Reports of one device that a window may hold: an evdev buffer of a mouse
  // holds 128 events (about 40 reports), the smallest 64.
  static constexpr std::uint64_t kReportsPerWindow = 16;

  // Each event the read handed on, in order.
  void Event(const talvenor_hooks::InputEvent& e);
  // After a read: the microseconds to wait before the next read, 0 to read
  // as soon as the devices have something.
  std::uint64_t AfterRead();

 private:
  // Moves of this read, and the times of its first and last one.
  std::uint64_t moves_ = 0;
  std::uint64_t first_ = 0, last_ = 0;
  // The last move of any read before; 0 for none yet.
  std::uint64_t previous_ = 0;
};

}  // namespace talvenor_count
