#pragma once

#include <QString>
#include <memory>

namespace platform {

// Whether the user must not be disturbed now: a full-screen window has the
// focus, or the desktop holds its notifications back ("do not disturb").
// Asked when a rest falls due and then every few seconds while it waits, so
// an answer must be quick: nothing here waits on another process.
class QuietSource {
 public:
  virtual ~QuietSource() = default;
  virtual bool Quiet() = 0;
};

// The active window of an X display is full screen (_NET_ACTIVE_WINDOW and its
// _NET_WM_STATE). One round trip to the X server per question.
class FullScreenSource {
 public:
  virtual ~FullScreenSource() = default;
  virtual bool FullScreenFocused() = 0;
};

// The desktop's "do not disturb": GNOME's show-banners off, or the
// notification service's Inhibited property (Plasma).
class DoNotDisturbSource {
 public:
  virtual ~DoNotDisturbSource() = default;
  virtual bool DoNotDisturb() = 0;
};

// Both of the above: quiet when either says so. Either may be missing.
class DesktopQuiet : public QuietSource {
 public:
  DesktopQuiet(std::unique_ptr<FullScreenSource> fullScreen,
               std::unique_ptr<DoNotDisturbSource> doNotDisturb);
  ~DesktopQuiet() override;
  bool Quiet() override;

 private:
  std::unique_ptr<FullScreenSource> fullScreen_;
  std::unique_ptr<DoNotDisturbSource> doNotDisturb_;
};

// The sources this session has: the X11 full-screen check where the program
// runs on X11 (never on Wayland, where no program sees the others' windows),
// and the do-not-disturb of the desktop named by XDG_CURRENT_DESKTOP.
std::unique_ptr<QuietSource> MakeDesktopQuiet();

}  // namespace platform
