#include "platform/quiet/Quiet.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include "platform/quiet/DoNotDisturb.h"
#include "platform/quiet/X11FullScreen.h"

namespace platform {

DesktopQuiet::DesktopQuiet(std::unique_ptr<FullScreenSource> fullScreen,
                           std::unique_ptr<DoNotDisturbSource> doNotDisturb)
    : fullScreen_(std::move(fullScreen)), doNotDisturb_(std::move(doNotDisturb)) {}

DesktopQuiet::~DesktopQuiet() = default;

bool DesktopQuiet::Quiet() {
  // The settings store and the kept answer first: no round trip when they say so.
  if (doNotDisturb_ && doNotDisturb_->DoNotDisturb()) return true;
  return fullScreen_ && fullScreen_->FullScreenFocused();
}

std::unique_ptr<QuietSource> MakeDesktopQuiet() {
  std::unique_ptr<FullScreenSource> fullScreen;
  // On Wayland no program sees the other windows; XWayland would show only its own.
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    fullScreen = std::make_unique<X11FullScreen>();
  const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
  bool gnome = false;
  for (const QByteArray& name : desktop.split(':'))
    if (name.compare("GNOME", Qt::CaseInsensitive) == 0) gnome = true;
  return std::make_unique<DesktopQuiet>(
      std::move(fullScreen),
      std::make_unique<DesktopDoNotDisturb>(QDBusConnection::sessionBus(), gnome));
}

}  // namespace platform
