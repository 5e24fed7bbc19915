#pragma once

#include <cstdint>
#include <vector>

#include "InputEvent.h"
#include "MouseEncoder.h"
#include "ServiceClient.h"
#include "Session.h"

// Pointer events read from the kernel's input devices, made into the mouse
// messages the program is posted. The devices report motion, not positions:
// the position is kept here, moved by the accelerated motion (in the
// compositor's layout pixels, as it moves the pointer) and held inside the
// union of the screens; absolute devices
// (tablets, touchscreens) map onto the screens' extent. A touch that lands
// while no other finger touches drives the pointer and the left button, as
// the desktop's pointer emulation does; fingers added to it click nothing.
// Motion folds as the X backend folds it; buttons never do.
namespace talvenor_hooks {

class MouseInput : public InputSink {
 public:
  explicit MouseInput(MouseEncoder& encoder) : encoder_(encoder) {}

  // Screens of the session; with no screens known one 1920 x 1080
  // screen is assumed. The pointer starts at the middle of the first screen
  // (where the desktop puts it, since no client may read it); a later call (a
  // new start of the hook) keeps the position it had, held on the screens.
  void Configure(const SessionFacts& facts);

  void OnInput(const InputEvent& event) override;
  int AfterBatch(bool gathered) override;
  const char* ThreadName() const override { return "mousehook"; }
  bool Wants(bool, bool pointer) const override { return pointer; }
  bool TapToClick() const override { return tapToClick_; }

  // Fingers are no longer known to be down (their lifts will not come); the
  // pointer stays where it is.
  void ForgetTouches();

  double X() const { return x_; }
  double Y() const { return y_; }

  // The X button number of a kernel button code, 0 for none.
  static unsigned ButtonNumber(std::uint32_t code);

 private:
  void Clamp();
  void MoveTo(double ax, double ay, std::uint64_t timeUs);
  void Moved(std::uint64_t timeUs);
  void Touch(const InputEvent& e);
  void Scroll(double& acc, double steps, unsigned back, unsigned forth);

  MouseEncoder& encoder_;
  GatherPolicy gather_;
  std::vector<ScreenRect> screens_;
  ScreenRect extent_;
  double x_ = 0, y_ = 0;
  double scrollV_ = 0, scrollH_ = 0;
  bool placed_ = false;
  bool tapToClick_ = false;
  std::vector<std::uint32_t> touches_;  // seat slots of the fingers down
  std::int64_t emulated_ = -1;          // the slot that drives the pointer, -1 for none
};

// Pointer records from the counting service, made into the events the devices
// give, so positions are held on the screens and messages made as from the
// devices. The service already folded motion over its short interval: each
// record is a move of its own (folding a whole batch would cut the corners of
// the path the pointer took in it, and shorten its travel).
class CountedPointer : public CountSink {
 public:
  explicit CountedPointer(MouseInput& input) : input_(input) {}

  void OnRecord(const talvenor_count::Record& record) override;
  void OnLost() override { input_.ForgetTouches(); }
  const char* ThreadName() const override { return "mousehook"; }

  // The device event of a pointer record; false for a record that is none.
  static bool ToEvent(const talvenor_count::Record& record, InputEvent& event);

 private:
  MouseInput& input_;
};

}  // namespace talvenor_hooks
