#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "InputEvent.h"
#include "ListenerThread.h"

struct libinput;
struct libinput_event;
struct libinput_device;
struct udev;

// Reads the kernel's input devices of a seat through libinput, either on a
// thread of its own (Start: woken by the context's file descriptor, a timer
// for due work and a stop signal) or from the caller's own loop (Open, Fd,
// Read). Follows devices plugged in and removed while it runs. Devices are
// opened read-only, never grabbed and never written to: reading is all that
// counting needs, and a reader must not be able to change what the desktop
// gets.
namespace talvenor_hooks {

class InputReader {
 public:
  InputReader() = default;
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // False when libinput or udev cannot be set up, or when not one input device
  // could be opened (no permission, or none there): see Unreadable(). Devices
  // the sink does not want are closed again once seen.
  bool Start(InputSink* sink, const char* seat = "seat0");
  bool Stop();

  // As Start without the thread: the caller polls Fd() and calls Read() when
  // it is readable. Close() (or Stop()) ends it. With waitForDevices a seat
  // with no input device yet is no failure (they may be plugged in later);
  // one whose devices all refuse to open still is.
  bool Open(InputSink* sink, const char* seat = "seat0", bool waitForDevices = false);
  int Fd() const;
  // Hands what the devices have to the sink: how many events, -1 once the
  // context failed.
  int Read() { return Dispatch(); }
  // Turns tapping on for every touchpad that can tap, or back to each one's
  // own default; devices plugged in later follow the sink's TapToClick().
  void SetTapToClick(bool on);
  void Close();

  // How a device is opened, whatever access libinput asks for: read-only,
  // non-blocking, closed on exec. The descriptor, or -errno.
  static int OpenReadOnly(const char* path, int flags);
  bool Running() const { return li_ != nullptr; }
  // True once the thread ended on its own (the context failed): a start
  // must begin anew.
  bool Ended() const { return ended_.load(); }
  // True after a start that found no input device it may read.
  bool Unreadable() const { return unreadable_; }
  // Devices open now, and opens refused since the start.
  int OpenDevices() const { return open_.load(); }
  int RefusedOpens() const { return refused_.load(); }

  // Turns one libinput event into ours (a pen tip gives a position and a
  // button): how many were written, 0 for events that carry no input.
  static int Translate(libinput_event* event, InputEvent out[2]);

 private:
  static int OpenRestricted(const char* path, int flags, void* self);
  static void CloseRestricted(int fd, void* self);
  void Run();
  void Loop();
  int Dispatch();

  struct udev* udev_ = nullptr;
  struct libinput* li_ = nullptr;
  InputSink* sink_ = nullptr;
  int timerFd_ = -1;
  std::vector<libinput_device*> tappers_;  // touchpads that can tap, referenced
  bool unreadable_ = false;
  std::atomic<bool> ended_{false};
  std::atomic<int> open_{0};
  std::atomic<int> refused_{0};
  std::atomic<int> opened_{0};  // opens that succeeded since the start
  ListenerThread thread_;
};

}  // namespace talvenor_hooks
