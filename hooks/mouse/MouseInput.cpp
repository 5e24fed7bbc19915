#include "MouseInput.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>

namespace talvenor_hooks {

namespace {
// No wheel turns further than this in one report; more is a faulty device.
constexpr double kMaxSteps = 100;
}  // namespace

unsigned MouseInput::ButtonNumber(std::uint32_t code) {
  switch (code) {
    case BTN_LEFT:
      return 1;
    case BTN_MIDDLE:
      return 2;
    case BTN_RIGHT:
      return 3;
    case BTN_SIDE:
    case BTN_BACK:
      return 8;
    case BTN_EXTRA:
    case BTN_FORWARD:
      return 9;
    default:
      return code > BTN_FORWARD && code < BTN_JOYSTICK ? 10 : 0;
  }
}

void MouseInput::Configure(const SessionFacts& facts) {
  tapToClick_ = facts.tapToClick;
  screens_.clear();
  for (const ScreenRect& r : facts.screens)
    if (r.w > 0 && r.h > 0) screens_.push_back(r);
  if (screens_.empty()) screens_.push_back(ScreenRect{0, 0, 1920, 1080});
  int left = screens_[0].x, top = screens_[0].y;
  int right = left + screens_[0].w, bottom = top + screens_[0].h;
  for (const ScreenRect& r : screens_) {
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.w);
    bottom = std::max(bottom, r.y + r.h);
  }
  extent_ = ScreenRect{left, top, right - left, bottom - top};
  if (!placed_) {
    x_ = screens_[0].x + screens_[0].w / 2;
    y_ = screens_[0].y + screens_[0].h / 2;
    placed_ = true;
  }
  Clamp();
  scrollV_ = scrollH_ = 0;
  // A new start reads the devices anew: no finger is known to be down.
  touches_.clear();
  emulated_ = -1;
}

// Keeps the position on a screen: a point off every screen goes to the
// nearest point of the nearest one.
void MouseInput::Clamp() {
  double bestX = x_, bestY = y_, best = -1;
  for (const ScreenRect& r : screens_) {
    const double cx = std::clamp(x_, double(r.x), double(r.x + r.w - 1));
    const double cy = std::clamp(y_, double(r.y), double(r.y + r.h - 1));
    const double d = (cx - x_) * (cx - x_) + (cy - y_) * (cy - y_);
    if (best < 0 || d < best) {
      best = d;
      bestX = cx;
      bestY = cy;
    }
    if (d == 0) break;
  }
  x_ = bestX;
  y_ = bestY;
}

void MouseInput::Scroll(double& acc, double steps, unsigned back, unsigned forth) {
  acc += std::clamp(steps, -kMaxSteps, kMaxSteps);
  // A step is a wheel message; parts of steps (fine wheels, touchpads) add up.
  while (acc >= 1 - 1e-9) {
    encoder_.Button(forth, true, std::lround(x_), std::lround(y_), 0);
    acc -= 1;
  }
  while (acc <= -1 + 1e-9) {
    encoder_.Button(back, true, std::lround(x_), std::lround(y_), 0);
    acc += 1;
  }
}

void MouseInput::MoveTo(double ax, double ay, std::uint64_t timeUs) {
  x_ = extent_.x + std::clamp(ax, 0.0, 1.0) * (extent_.w - 1);
  y_ = extent_.y + std::clamp(ay, 0.0, 1.0) * (extent_.h - 1);
  Moved(timeUs);
}

// The position changed: held on the screens and made a move.
void MouseInput::Moved(std::uint64_t timeUs) {
  Clamp();
  gather_.Move(static_cast<std::uint32_t>(timeUs / 1000u));
  encoder_.Motion(std::lround(x_), std::lround(y_), 0);
}

void MouseInput::Touch(const InputEvent& e) {
  const auto known = std::find(touches_.begin(), touches_.end(), e.code);
  // A lift ends the touch; a slot that comes down again lost its lift
  // somewhere, and its old touch ends first.
  if (known != touches_.end() && e.kind != InputEvent::TouchMotion) {
    touches_.erase(known);
    if (emulated_ == e.code) {
      emulated_ = -1;
      encoder_.Button(1, false, std::lround(x_), std::lround(y_), 0);
    }
  }
  switch (e.kind) {
    case InputEvent::TouchDown:
      if (touches_.empty()) {
        emulated_ = e.code;
        MoveTo(e.ax, e.ay, e.timeUs);
        encoder_.Button(1, true, std::lround(x_), std::lround(y_), 0);
      }
      touches_.push_back(e.code);
      break;
    case InputEvent::TouchMotion:
      if (emulated_ == e.code) MoveTo(e.ax, e.ay, e.timeUs);
      break;
    default:
      break;
  }
}

void MouseInput::ForgetTouches() {
  touches_.clear();
  emulated_ = -1;
}

void MouseInput::OnInput(const InputEvent& e) {
  if (screens_.empty()) Configure(SessionFacts{});
  // A value no device can mean would stay in the position for good.
  if (!std::isfinite(e.dx) || !std::isfinite(e.dy) || !std::isfinite(e.ax) || !std::isfinite(e.ay))
    return;
  switch (e.kind) {
    case InputEvent::Motion:
      x_ += e.dx;
      y_ += e.dy;
      Moved(e.timeUs);
      break;
    case InputEvent::Absolute:
      MoveTo(e.ax, e.ay, e.timeUs);
      break;
    case InputEvent::TouchDown:
    case InputEvent::TouchMotion:
    case InputEvent::TouchUp:
      Touch(e);
      break;
    case InputEvent::Button:
      if (const unsigned b = ButtonNumber(e.code))
        encoder_.Button(b, e.pressed, std::lround(x_), std::lround(y_), 0);
      break;
    case InputEvent::Scroll:
      Scroll(scrollV_, e.dy, 4, 5);
      Scroll(scrollH_, e.dx, 6, 7);
      break;
    case InputEvent::Key:
      break;
  }
}

int MouseInput::AfterBatch(bool gathered) {
  encoder_.EndBatch();
  return gather_.AfterBatch(gathered);
}

bool CountedPointer::ToEvent(const talvenor_count::Record& r, InputEvent& e) {
  namespace cp = talvenor_count;
  e = InputEvent{};
  const double fraction = cp::kFractionOne;
  switch (r.kind) {
    case cp::RecordKind::ButtonDown:
    case cp::RecordKind::ButtonUp:
      e.kind = InputEvent::Button;
      e.pressed = r.kind == cp::RecordKind::ButtonDown;
      // Back to the kernel's codes, which MouseInput numbers as the service did.
      switch (r.index) {
        case cp::ButtonLeft:
          e.code = BTN_LEFT;
          break;
        case cp::ButtonMiddle:
          e.code = BTN_MIDDLE;
          break;
        case cp::ButtonRight:
          e.code = BTN_RIGHT;
          break;
        case cp::ButtonBack:
          e.code = BTN_SIDE;
          break;
        case cp::ButtonForward:
          e.code = BTN_EXTRA;
          break;
        case cp::ButtonOther:
          e.code = BTN_TASK;
          break;
        default:
          return false;
      }
      return true;
    case cp::RecordKind::Wheel:
      e.kind = InputEvent::Scroll;
      e.dy = double(r.a) / cp::kWheelOne;
      e.dx = double(r.b) / cp::kWheelOne;
      return true;
    case cp::RecordKind::Motion:
      e.kind = InputEvent::Motion;
      e.dx = double(r.a) / cp::kMotionOne;
      e.dy = double(r.b) / cp::kMotionOne;
      return true;
    case cp::RecordKind::Absolute:
      e.kind = InputEvent::Absolute;
      e.ax = r.a / fraction;
      e.ay = r.b / fraction;
      return true;
    case cp::RecordKind::TouchDown:
    case cp::RecordKind::TouchMotion:
      e.kind =
          r.kind == cp::RecordKind::TouchDown ? InputEvent::TouchDown : InputEvent::TouchMotion;
      e.code = r.index;
      e.ax = r.a / fraction;
      e.ay = r.b / fraction;
      return true;
    case cp::RecordKind::TouchUp:
      e.kind = InputEvent::TouchUp;
      e.code = r.index;
      return true;
    default:
      return false;
  }
}

void CountedPointer::OnRecord(const talvenor_count::Record& record) {
  InputEvent e;
  if (!ToEvent(record, e)) return;
  input_.OnInput(e);
  input_.AfterBatch(false);
}

}  // namespace talvenor_hooks
