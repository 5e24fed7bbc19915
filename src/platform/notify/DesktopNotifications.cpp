#include "platform/notify/DesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QVariantMap>

#include "platform/notify/BalloonPopup.h"

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;
constexpr int kImageSize = 48;

QDBusMessage Call(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// Errors that say no notification service is there to show anything: nobody
// holds the name, its holder is not such a service, or it does not answer.
bool NoService(const QDBusError& e) {
  switch (e.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::NoNetwork:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
      return true;
    default:
      return false;
  }
}

// The notification protocol's picture: width, height, bytes per row, alpha,
// bits per sample, channels, RGBA bytes.
QVariant ImageData(const QIcon& icon) {
  if (icon.isNull()) return QVariant();
  const QImage image =
      icon.pixmap(kImageSize, kImageSize).toImage().convertToFormat(QImage::Format_RGBA8888);
  if (image.isNull()) return QVariant();
  QDBusArgument a;
  a.beginStructure();
  a << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << true << 8 << 4
    << QByteArray(reinterpret_cast<const char*>(image.constBits()),
                  static_cast<qsizetype>(image.sizeInBytes()));
  a.endStructure();
  return QVariant::fromValue(a);
}

}  // namespace

DesktopNotifications::DesktopNotifications() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Only from the process that owns the service's name now (the bus and Qt
  // follow the name to a service restarted under a new unique name): anyone
  // else on the bus could otherwise click or close our notifications.
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(NotificationClosed(uint, uint)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SLOT(ActionInvoked(uint, QString)));
  auto* watch = new QDBusPendingCallWatcher(
      bus.asyncCall(Call(QStringLiteral("GetCapabilities")), kCallTimeoutMs), this);
  connect(watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QStringList> reply = *w;
    if (reply.isValid()) markup_ = reply.value().contains(QStringLiteral("body-markup"));
    w->deleteLater();
  });
}

bool DesktopNotifications::Connected() const {
  return QDBusConnection::sessionBus().isConnected();
}

void DesktopNotifications::Notify(const QString& title, const QString& text, int kind,
                                  int timeoutMs, uint replaces,
                                  std::function<void(Outcome, uint)> done) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    if (done) done(Outcome::Absent, 0);
    return;
  }
  QString icon;
  if (kind == 1) icon = QStringLiteral("dialog-information");
  if (kind == 2) icon = QStringLiteral("dialog-warning");
  if (kind == 3) icon = QStringLiteral("dialog-error");
  QString body = DisplayText(text);
  // A server that reads markup would swallow "<" and "&" of a plain text.
  if (markup_) body = body.toHtmlEscaped();
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
  // The launcher and the program's picture: desktops show them in the
  // notification's header (Plasma) or as its picture (GNOME).
  const QString entry = QGuiApplication::desktopFileName();
  if (!entry.isEmpty()) hints.insert(QStringLiteral("desktop-entry"), entry);
  // Made at the first notification, not at the start: the icon waits for nothing.
  if (!programImage_.isValid()) programImage_ = ImageData(QGuiApplication::windowIcon());
  if (programImage_.isValid()) hints.insert(QStringLiteral("image-data"), programImage_);
  QDBusMessage msg = Call(QStringLiteral("Notify"));
  msg << QCoreApplication::applicationName() << replaces << icon << DisplayText(title) << body
      << QStringList{QStringLiteral("default"), QString()} << hints
      << static_cast<int>(timeoutMs > 0 ? timeoutMs : -1);
  auto* watch = new QDBusPendingCallWatcher(bus.asyncCall(msg, kCallTimeoutMs), this);
  connect(watch, &QDBusPendingCallWatcher::finished, this,
          [done = std::move(done)](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<uint> reply = *w;
            w->deleteLater();
            if (!done) return;
            if (reply.isValid())
              done(Outcome::Shown, reply.value());
            else
              done(NoService(reply.error()) ? Outcome::Absent : Outcome::Refused, 0);
          });
}

void DesktopNotifications::Close(uint id) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || id == 0) return;
  QDBusMessage msg = Call(QStringLiteral("CloseNotification"));
  msg << id;
  bus.asyncCall(msg, kCallTimeoutMs);
}

void DesktopNotifications::NotificationClosed(uint id, uint reason) {
  if (OnClosed) OnClosed(id, reason);
}

void DesktopNotifications::ActionInvoked(uint id, const QString&) {
  if (OnClicked) OnClicked(id);
}

}  // namespace platform
