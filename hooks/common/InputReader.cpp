#include "InputReader.h"

#include <fcntl.h>
#include <libinput.h>
#include <libudev.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

namespace talvenor_hooks {
namespace {

// Scrolling on a touchpad or a pen comes in pixels; about this many make one
// wheel step.
constexpr double kPixelsPerStep = 15.0;

bool Finite(double v) {
  return std::isfinite(v);
}

}  // namespace

InputReader::~InputReader() {
  Stop();
}

int InputReader::OpenReadOnly(const char* path, int flags) {
  // Only the flags that change how a descriptor behaves: no creating,
  // truncating or appending, whatever was asked.
  const int keep = flags & (O_NOCTTY | O_NOFOLLOW);
  const int fd = open(path, keep | O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  return fd < 0 ? -errno : fd;
}

int InputReader::OpenRestricted(const char* path, int flags, void* self) {
  auto* r = static_cast<InputReader*>(self);
  const int fd = OpenReadOnly(path, flags);
  if (fd < 0) {
    if (fd == -EACCES || fd == -EPERM) ++r->refused_;
    return fd;
  }
  ++r->open_;
  ++r->opened_;
  return fd;
}

void InputReader::CloseRestricted(int fd, void* self) {
  --static_cast<InputReader*>(self)->open_;
  close(fd);
}

bool InputReader::Open(InputSink* sink, const char* seat, bool waitForDevices) {
  if (Running() || !sink) return false;
  static const libinput_interface kInterface = {OpenRestricted, CloseRestricted};
  unreadable_ = false;
  open_ = 0;
  refused_ = 0;
  opened_ = 0;
  sink_ = sink;
  udev_ = udev_new();
  if (!udev_) {
    Close();
    return false;
  }
  li_ = libinput_udev_create_context(&kInterface, this, udev_);
  if (!li_ || libinput_udev_assign_seat(li_, seat) != 0) {
    Close();
    return false;
  }
  // The devices found at the start arrive as events: take them (and any input
  // already waiting) before telling whether anything can be read.
  if (Dispatch() < 0 || (opened_.load() == 0 && (!waitForDevices || refused_.load() > 0))) {
    unreadable_ = true;
    Close();
    return false;
  }
  ended_ = false;
  return true;
}

int InputReader::Fd() const {
  return li_ ? libinput_get_fd(li_) : -1;
}

void InputReader::SetTapToClick(bool on) {
  for (libinput_device* d : tappers_)
    libinput_device_config_tap_set_enabled(
        d, on ? LIBINPUT_CONFIG_TAP_ENABLED : libinput_device_config_tap_get_default_enabled(d));
}

bool InputReader::Start(InputSink* sink, const char* seat) {
  if (!Open(sink, seat)) return false;
  timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (!thread_.Open() || timerFd_ < 0) {
    Close();
    return false;
  }
  thread_.Start(sink_->ThreadName(), [this] { Run(); });
  return true;
}

bool InputReader::Stop() {
  if (!Running()) return false;
  Close();
  return true;
}

void InputReader::Close() {
  thread_.Stop();
  for (libinput_device* d : tappers_) libinput_device_unref(d);
  tappers_.clear();
  if (li_) libinput_unref(li_);  // closes every device it opened
  li_ = nullptr;
  if (udev_) udev_unref(udev_);
  udev_ = nullptr;
  thread_.Close();
  if (timerFd_ >= 0) close(timerFd_);
  timerFd_ = -1;
  sink_ = nullptr;
}

int InputReader::Translate(libinput_event* event, InputEvent out[2]) {
  const libinput_event_type type = libinput_event_get_type(event);
  InputEvent& e = out[0];
  e = InputEvent{};
  switch (type) {
    case LIBINPUT_EVENT_KEYBOARD_KEY: {
      libinput_event_keyboard* k = libinput_event_get_keyboard_event(event);
      const bool pressed = libinput_event_keyboard_get_key_state(k) == LIBINPUT_KEY_STATE_PRESSED;
      // The same key held on two keyboards is one key to the desktop: only
      // the first press and the last release count, as a compositor sees it.
      const std::uint32_t seatCount = libinput_event_keyboard_get_seat_key_count(k);
      if (pressed ? seatCount != 1 : seatCount != 0) return 0;
      e.kind = InputEvent::Key;
      e.code = libinput_event_keyboard_get_key(k);
      e.pressed = pressed;
      e.timeUs = libinput_event_keyboard_get_time_usec(k);
      return 1;
    }
    case LIBINPUT_EVENT_POINTER_MOTION: {
      libinput_event_pointer* p = libinput_event_get_pointer_event(event);
      e.kind = InputEvent::Motion;
      e.dx = libinput_event_pointer_get_dx(p);
      e.dy = libinput_event_pointer_get_dy(p);
      e.timeUs = libinput_event_pointer_get_time_usec(p);
      return 1;
    }
    case LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE: {
      libinput_event_pointer* p = libinput_event_get_pointer_event(event);
      e.kind = InputEvent::Absolute;
      e.ax = libinput_event_pointer_get_absolute_x_transformed(p, 1);
      e.ay = libinput_event_pointer_get_absolute_y_transformed(p, 1);
      e.timeUs = libinput_event_pointer_get_time_usec(p);
      return 1;
    }
    case LIBINPUT_EVENT_POINTER_BUTTON: {
      libinput_event_pointer* p = libinput_event_get_pointer_event(event);
      const bool pressed =
          libinput_event_pointer_get_button_state(p) == LIBINPUT_BUTTON_STATE_PRESSED;
      const std::uint32_t seatCount = libinput_event_pointer_get_seat_button_count(p);
      if (pressed ? seatCount != 1 : seatCount != 0) return 0;
      e.kind = InputEvent::Button;
      e.code = libinput_event_pointer_get_button(p);
      e.pressed = pressed;
      e.timeUs = libinput_event_pointer_get_time_usec(p);
      return 1;
    }
    case LIBINPUT_EVENT_POINTER_SCROLL_WHEEL:
    case LIBINPUT_EVENT_POINTER_SCROLL_FINGER:
    case LIBINPUT_EVENT_POINTER_SCROLL_CONTINUOUS: {
      libinput_event_pointer* p = libinput_event_get_pointer_event(event);
      e.kind = InputEvent::Scroll;
      e.timeUs = libinput_event_pointer_get_time_usec(p);
      const libinput_pointer_axis axes[2] = {LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL,
                                             LIBINPUT_POINTER_AXIS_SCROLL_HORIZONTAL};
      for (libinput_pointer_axis axis : axes) {
        if (!libinput_event_pointer_has_axis(p, axis)) continue;
        const double v = type == LIBINPUT_EVENT_POINTER_SCROLL_WHEEL
                             ? libinput_event_pointer_get_scroll_value_v120(p, axis) / 120.0
                             : libinput_event_pointer_get_scroll_value(p, axis) / kPixelsPerStep;
        (axis == LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL ? e.dy : e.dx) = v;
      }
      return 1;
    }
    case LIBINPUT_EVENT_TOUCH_DOWN:
    case LIBINPUT_EVENT_TOUCH_MOTION:
    case LIBINPUT_EVENT_TOUCH_UP:
    case LIBINPUT_EVENT_TOUCH_CANCEL: {
      libinput_event_touch* t = libinput_event_get_touch_event(event);
      const std::int32_t slot = libinput_event_touch_get_seat_slot(t);
      if (slot < 0) return 0;
      e.code = static_cast<std::uint32_t>(slot);
      e.timeUs = libinput_event_touch_get_time_usec(t);
      if (type == LIBINPUT_EVENT_TOUCH_UP || type == LIBINPUT_EVENT_TOUCH_CANCEL) {
        e.kind = InputEvent::TouchUp;
        return 1;
      }
      e.kind = type == LIBINPUT_EVENT_TOUCH_DOWN ? InputEvent::TouchDown : InputEvent::TouchMotion;
      e.ax = libinput_event_touch_get_x_transformed(t, 1);
      e.ay = libinput_event_touch_get_y_transformed(t, 1);
      return 1;
    }
    case LIBINPUT_EVENT_TABLET_TOOL_AXIS:
    case LIBINPUT_EVENT_TABLET_TOOL_PROXIMITY:
    case LIBINPUT_EVENT_TABLET_TOOL_TIP: {
      libinput_event_tablet_tool* t = libinput_event_get_tablet_tool_event(event);
      const std::uint64_t time = libinput_event_tablet_tool_get_time_usec(t);
      e.kind = InputEvent::Absolute;
      e.ax = libinput_event_tablet_tool_get_x_transformed(t, 1);
      e.ay = libinput_event_tablet_tool_get_y_transformed(t, 1);
      e.timeUs = time;
      if (type != LIBINPUT_EVENT_TABLET_TOOL_TIP) return 1;
      out[1] = InputEvent{};
      out[1].kind = InputEvent::Button;
      out[1].code = BTN_LEFT;
      out[1].pressed = libinput_event_tablet_tool_get_tip_state(t) == LIBINPUT_TABLET_TOOL_TIP_DOWN;
      out[1].timeUs = time;
      return 2;
    }
    case LIBINPUT_EVENT_TABLET_TOOL_BUTTON: {
      libinput_event_tablet_tool* t = libinput_event_get_tablet_tool_event(event);
      const std::uint32_t b = libinput_event_tablet_tool_get_button(t);
      e.kind = InputEvent::Button;
      // The pen's barrel buttons act as the right and middle buttons.
      e.code = b == BTN_STYLUS ? BTN_RIGHT : b == BTN_STYLUS2 ? BTN_MIDDLE : b;
      e.pressed = libinput_event_tablet_tool_get_button_state(t) == LIBINPUT_BUTTON_STATE_PRESSED;
      e.timeUs = libinput_event_tablet_tool_get_time_usec(t);
      return 1;
    }
    default:
      return 0;
  }
}

// Reads what the devices have and hands it on: how many events, -1 once the
// context fails.
int InputReader::Dispatch() {
  if (!li_) return -1;
  if (libinput_dispatch(li_) != 0) return -1;
  int count = 0;
  while (libinput_event* event = libinput_get_event(li_)) {
    if (libinput_event_get_type(event) == LIBINPUT_EVENT_DEVICE_ADDED) {
      libinput_device* device = libinput_event_get_device(event);
      const bool keyboard = libinput_device_has_capability(device, LIBINPUT_DEVICE_CAP_KEYBOARD);
      const bool pointer = libinput_device_has_capability(device, LIBINPUT_DEVICE_CAP_POINTER) ||
                           libinput_device_has_capability(device, LIBINPUT_DEVICE_CAP_TOUCH) ||
                           libinput_device_has_capability(device, LIBINPUT_DEVICE_CAP_TABLET_TOOL);
      // Suspending a device closes it: the keyboard library then never
      // wakes for a mouse's stream, nor the mouse library for keys.
      if (!sink_->Wants(keyboard, pointer))
        libinput_device_config_send_events_set_mode(device, LIBINPUT_CONFIG_SEND_EVENTS_DISABLED);
      // A tap then counts as the desktop counts it: a click where it turns
      // tapping on.
      else if (pointer && libinput_device_config_tap_get_finger_count(device) > 0) {
        tappers_.push_back(libinput_device_ref(device));
        if (sink_->TapToClick())
          libinput_device_config_tap_set_enabled(device, LIBINPUT_CONFIG_TAP_ENABLED);
      }
    } else if (libinput_event_get_type(event) == LIBINPUT_EVENT_DEVICE_REMOVED) {
      libinput_device* device = libinput_event_get_device(event);
      for (auto it = tappers_.begin(); it != tappers_.end(); ++it) {
        if (*it != device) continue;
        libinput_device_unref(device);
        tappers_.erase(it);
        break;
      }
    }
    InputEvent out[2];
    const int n = Translate(event, out);
    libinput_event_destroy(event);
    for (int i = 0; i < n; ++i) {
      const InputEvent& e = out[i];
      // Values no device can mean (a broken driver, a fuzzed device) go no further.
      if (!Finite(e.dx) || !Finite(e.dy) || !Finite(e.ax) || !Finite(e.ay)) continue;
      sink_->OnInput(e);
      ++count;
    }
  }
  return count;
}

void InputReader::Run() {
  Loop();
  ended_ = true;
}

void InputReader::Loop() {
  const int lifd = libinput_get_fd(li_);
  int gather = 0;
  std::uint64_t armed = 0;
  for (;;) {
    bool gathered = false;
    if (gather > 0) {
      const int got = Dispatch();
      if (got < 0) return;
      gathered = got > 0;
    }
    if (!gathered) {
      pollfd fds[3] = {{thread_.WakeFd(), POLLIN, 0}, {lifd, POLLIN, 0}, {timerFd_, POLLIN, 0}};
      int n;
      do n = poll(fds, 3, -1);
      while (n < 0 && errno == EINTR);
      if (n < 0 || fds[0].revents) return;
      if (fds[2].revents) {
        std::uint64_t expirations = 0;
        ssize_t ignored = read(timerFd_, &expirations, sizeof expirations);
        (void)ignored;
        armed = 0;
      }
      // Input first, so a release that is already waiting is seen before any
      // repeat that falls due after it.
      if (Dispatch() < 0) return;
    }
    sink_->OnTime(MonotonicUs());
    gather = sink_->AfterBatch(gathered);
    const std::uint64_t due = sink_->NextDueUs();
    if (due != armed) {
      itimerspec when{};
      if (due) {
        when.it_value.tv_sec = static_cast<time_t>(due / 1000000u);
        when.it_value.tv_nsec = static_cast<long>(due % 1000000u) * 1000;
      }
      timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &when, nullptr);
      armed = due;
    }
    if (gather > 0 && thread_.WaitForStop(gather)) return;
  }
}

}  // namespace talvenor_hooks
