#pragma once

#include <cstdint>
#include <ctime>

// One input event as read from the kernel's input devices, free of libinput's
// types so the translation into posted messages can be tested with tables.
namespace talvenor_hooks {

// The clock of the events' times: CLOCK_MONOTONIC in microseconds, as
// libinput stamps them.
inline std::uint64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

struct InputEvent {
  enum Kind : std::uint8_t {
    Key,          // code: kernel key code; pressed
    Button,       // code: kernel button code (BTN_LEFT ...); pressed
    Motion,       // dx, dy: accelerated relative motion in pixels
    Absolute,     // ax, ay: position as a fraction (0..1) of the screens' extent
    Scroll,       // dy/dx: wheel steps (positive: down / right)
    TouchDown,    // code: the touch's seat slot; ax, ay as Absolute
    TouchMotion,  // code, ax, ay as TouchDown
    TouchUp,      // code: the seat slot of a touch that lifted or was cancelled
  };
  Kind kind = Key;
  bool pressed = false;
  std::uint32_t code = 0;
  double dx = 0, dy = 0;
  double ax = 0, ay = 0;
  std::uint64_t timeUs = 0;  // CLOCK_MONOTONIC microseconds
};

// The receiving side of the input-device reader, on the reader's thread.
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void OnInput(const InputEvent& event) = 0;
  // Called after each wake-up with the monotonic time: work that was due (key
  // repeats) happens here.
  virtual void OnTime(std::uint64_t nowUs) { (void)nowUs; }
  // The monotonic time of the next due work, 0 for none.
  virtual std::uint64_t NextDueUs() const { return 0; }
  // As Recorder::Client::AfterBatch.
  virtual int AfterBatch(bool gathered) {
    (void)gathered;
    return 0;
  }
  virtual const char* ThreadName() const { return "inputhook"; }
  // Whether touchpads tap to click whatever their own default.
  virtual bool TapToClick() const { return false; }
  // Whether a device with these capabilities matters here; one that does not
  // is closed again, so its events never wake this thread.
  virtual bool Wants(bool keyboard, bool pointer) const {
    (void)keyboard;
    (void)pointer;
    return true;
  }
};

}  // namespace talvenor_hooks
