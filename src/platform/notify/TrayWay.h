#pragma once

#include <QIcon>
#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

class QMenu;

#include "platform/core/Types.h"

namespace platform {

// One way an icon reaches the desktop's tray. What the user does with the icon
// comes back as the mouse messages of the notification area, with the screen
// position the host gave (none: the pointer is to be read).
class TrayWay {
 public:
  enum class Kind { None, StatusNotifier, XEmbed };

  virtual ~TrayWay() = default;
  virtual Kind WayKind() const = 0;
  // Shows the icon to the host, or again to a host that came back.
  virtual void Dock() = 0;
  virtual void SetIcon(const QIcon& icon) = 0;
  virtual void SetToolTip(const QString& text) = 0;
  // A menu the host may show itself instead of asking for ours.
  virtual void SetMenu(QMenu* menu) { (void)menu; }

  // Balloons beside the icon, where the host itself shows them. The way raises
  // OnBalloonEvent with NIN_BALLOONSHOW, then NIN_BALLOONTIMEOUT or
  // NIN_BALLOONUSERCLICK; CloseBalloon takes it away without a word.
  virtual bool CanShowBalloon() const { return false; }
  virtual void ShowBalloon(const QString& title, const QString& text, int kind, int ms) {
    (void)title, (void)text, (void)kind, (void)ms;
  }
  virtual void CloseBalloon() {}

  std::function<void(const std::vector<UINT>& events, const QPoint* where)> OnMouse;
  std::function<void(UINT event)> OnBalloonEvent;

 protected:
  void Mouse(const std::vector<UINT>& events, const QPoint* where = nullptr) {
    if (const auto call = OnMouse) call(events, where);
  }
  void BalloonEvent(UINT event) {
    if (const auto call = OnBalloonEvent) call(event);
  }
};

}  // namespace platform
