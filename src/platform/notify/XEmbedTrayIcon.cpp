#include "platform/notify/XEmbedTrayIcon.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QPixmap>
#include <QWidget>

#include "platform/core/MessageWindow.h"
#include "platform/notify/BalloonPopup.h"
#include "platform/notify/NotifyIcon.h"

namespace platform {
namespace {

// How long a balloon waits for a tray host to place a new icon.
constexpr qint64 kPlacingMs = 1500;

QSystemTrayIcon::MessageIcon TrayKind(int kind) {
  switch (kind) {
    case 1:
      return QSystemTrayIcon::Information;
    case 2:
      return QSystemTrayIcon::Warning;
    case 3:
      return QSystemTrayIcon::Critical;
    default:
      return QSystemTrayIcon::NoIcon;
  }
}

QIcon Blank() {
  QPixmap blank(16, 16);
  blank.fill(Qt::transparent);
  return QIcon(blank);
}

}  // namespace

XEmbedTrayIcon::XEmbedTrayIcon() : tray_(std::make_unique<QSystemTrayIcon>()) {
  // An icon without a picture still takes its place and its clicks.
  tray_->setIcon(Blank());
  connect(tray_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason r) { Activated(r); });
  connect(tray_.get(), &QSystemTrayIcon::messageClicked, this, [this] {
    if (!balloon_) return;
    balloon_ = false;
    timeout_.stop();
    BalloonEvent(NIN_BALLOONUSERCLICK);
  });
  timeout_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] {
    if (!balloon_) return;
    balloon_ = false;
    BalloonEvent(NIN_BALLOONTIMEOUT);
  });
  qApp->installEventFilter(this);
}

XEmbedTrayIcon::~XEmbedTrayIcon() {
  if (qApp) qApp->removeEventFilter(this);
  CloseBalloon();
  if (tray_) tray_->hide();
}

void XEmbedTrayIcon::Dock() {
  // Shown again after a tray host came back: dock it anew.
  if (tray_->isVisible()) tray_->hide();
  tray_->show();
  shownFor_.start();
  // The request to dock goes out now, not at the event loop's first turn,
  // which comes only once the rest of the program is set up.
  if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
    xcb_flush(x11->connection());
}

void XEmbedTrayIcon::SetIcon(const QIcon& icon) {
  tray_->setIcon(icon.isNull() ? Blank() : icon);
}

void XEmbedTrayIcon::SetToolTip(const QString& text) {
  if (tray_->toolTip() != text) tray_->setToolTip(text);
}

bool XEmbedTrayIcon::CanShowBalloon() const {
  return tray_->isVisible() && tray_->supportsMessages() &&
         QSystemTrayIcon::isSystemTrayAvailable();
}

void XEmbedTrayIcon::ShowBalloon(const QString& title, const QString& text, int kind, int ms) {
  CloseBalloon();
  balloon_ = true;
  ShowWhenPlaced(++serial_, title, text, kind, ms);
}

// Qt points its balloon at the icon: an icon that the tray host has not
// placed yet sits at the screen's corner, so the balloon waits for it a
// little (the program's first balloon comes right after the icon is added).
void XEmbedTrayIcon::ShowWhenPlaced(unsigned serial, const QString& title, const QString& text,
                                    int kind, int ms) {
  if (serial != serial_ || !balloon_) return;  // replaced or taken away meanwhile
  const bool placed = tray_->geometry().topLeft() != QPoint(0, 0);
  if (!placed && shownFor_.isValid() && shownFor_.elapsed() < kPlacingMs) {
    QTimer::singleShot(50, this, [this, serial, title, text, kind, ms] {
      ShowWhenPlaced(serial, title, text, kind, ms);
    });
    return;
  }
  tray_->showMessage(DisplayText(title), DisplayText(text), TrayKind(kind), ms);
  timeout_.start(ms);
  BalloonEvent(NIN_BALLOONSHOW);
}

void XEmbedTrayIcon::CloseBalloon() {
  const bool shown = balloon_;
  balloon_ = false;
  timeout_.stop();
  // An empty message is Qt's public way to take its balloon back.
  if (shown) tray_->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 1);
}

// The pointer entering the icon's own window is the only hover an X tray host
// lets us see. That window is the top-level one that covers the icon exactly.
bool XEmbedTrayIcon::eventFilter(QObject* obj, QEvent* ev) {
  if (ev->type() != QEvent::Enter) return false;
  auto* w = qobject_cast<QWidget*>(obj);
  if (!w || !w->isWindow() || !tray_->isVisible()) return false;
  const QRect icon = tray_->geometry();
  if (!icon.isEmpty() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) == icon)
    Mouse({WM_MOUSEMOVE});
  return false;
}

// Qt reports whole clicks; the owner expects the button's press and release.
void XEmbedTrayIcon::Activated(QSystemTrayIcon::ActivationReason r) {
  switch (r) {
    case QSystemTrayIcon::Trigger:
      Mouse({WM_LBUTTONDOWN, WM_LBUTTONUP});
      break;
    case QSystemTrayIcon::DoubleClick:
      Mouse({WM_LBUTTONDBLCLK, WM_LBUTTONUP});
      break;
    case QSystemTrayIcon::Context:
      Mouse({WM_RBUTTONDOWN, WM_RBUTTONUP});
      break;
    case QSystemTrayIcon::MiddleClick:
      Mouse({WM_MBUTTONDOWN, WM_MBUTTONUP});
      break;
    default:
      break;
  }
}

}  // namespace platform
