// A stand-in for the desktop's notification service on the session bus: it
// reports every call on standard output and answers like a real one.
//   --silent: takes every notification and never answers (a hung service).
//   --hung-watcher: also holds the StatusNotifierWatcher's name on the bus and
//   answers nothing at all there (a tray host that hangs).
//   --watcher: instead a StatusNotifierWatcher with a host registered, which
//   reports each item that registers ("Item <name>") and shows nothing.
//   --resets (with --watcher): like GNOME's AppIndicator extension, an item
//   that registers a second time while listed is reset and dropped
//   ("Dropped <name>").
//   --drops=N (with --watcher): the first N registrations are dropped a moment
//   after they came, while their program stays on the bus.
//   --refuse-repeats: as Plasma, a notification like the one before within a
//   second is refused (org.freedesktop.Notifications.Error.ExcessNotificationGeneration).
// Lines on standard input act as the user would:
//   invoke <id>   chooses the notification (its "default" action)
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>

class Notifications : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  Notifications(bool silent, bool refuse) : silent_(silent), refuse_(refuse) {}

  void Invoke(uint id) { emit ActionInvoked(id, QStringLiteral("default")); }

 public slots:
  QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    const QString same = summary + QLatin1Char('\n') + body;
    const bool repeat = same == lastText_ && lastAt_.isValid() && lastAt_.elapsed() < 1000;
    lastText_ = same;
    lastAt_.start();
    if (refuse_ && repeat) {
      Say(QStringLiteral("Notify refused summary=%1").arg(summary));
      sendErrorReply(
          QStringLiteral("org.freedesktop.Notifications.Error.ExcessNotificationGeneration"),
          QStringLiteral("Created too many similar notifications in quick succession"));
      return 0;
    }
    if (silent_) {
      setDelayedReply(true);  // and the reply never comes
      Say(QStringLiteral("Notify unanswered summary=%1").arg(summary));
      return 0;
    }
    const uint id = replaces ? replaces : ++last_;
    QString shown = body;
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    Say(QStringLiteral("Notify id=%1 app=%2 icon=%3 timeout=%4 actions=%5 summary=%6 body=%7")
            .arg(id)
            .arg(app, icon)
            .arg(timeout)
            .arg(actions.join(QLatin1Char(',')), summary, shown));
    QStringList keys = hints.keys();
    keys.removeAll(QStringLiteral("urgency"));
    keys.sort();
    QStringList shownHints;
    for (const QString& k : keys) {
      const QVariant v = hints.value(k);
      QString value = v.toString();
      if (v.canConvert<QDBusArgument>()) {
        // A picture (iiibiiay): shown as its size and whether its bytes fill it.
        const QDBusArgument a = v.value<QDBusArgument>();
        int w = 0, h = 0, stride = 0, bits = 0, channels = 0;
        bool alpha = false;
        QByteArray data;
        a.beginStructure();
        a >> w >> h >> stride >> alpha >> bits >> channels >> data;
        a.endStructure();
        value = QStringLiteral("%1x%2%3").arg(w).arg(h).arg(
            data.size() == static_cast<qsizetype>(stride) * h && stride >= w * channels
                ? QString()
                : QStringLiteral("(bad)"));
      }
      shownHints << k + QLatin1Char('=') + value;
    }
    Say(QStringLiteral("Hints id=%1 %2").arg(id).arg(shownHints.join(QLatin1Char(' '))));
    return id;
  }
  void CloseNotification(uint id) {
    Say(QStringLiteral("Close id=%1").arg(id));
    emit NotificationClosed(id, 3);
  }
  QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion) {
    vendor = QStringLiteral("talvenor-tests");
    version = QStringLiteral("1");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("fake_notifyd");
  }

 signals:
  void NotificationClosed(uint id, uint reason);
  void ActionInvoked(uint id, const QString& action);

 private:
  static void Say(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
  }
  uint last_ = 0;
  bool silent_ = false;
  bool refuse_ = false;
  QString lastText_;
  QElapsedTimer lastAt_;
};

class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
  Q_PROPERTY(int ProtocolVersion READ Version)
 public:
  Watcher(bool resets, int drops) : resets_(resets), drops_(drops) {}
  bool HostRegistered() const { return true; }
  QStringList Items() const { return items_; }
  int Version() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& name) {
    std::fprintf(stdout, "Item %s\n", name.toUtf8().constData());
    std::fflush(stdout);
    if (resets_ && items_.contains(name)) {
      Drop(name);
      return;
    }
    items_ << name;
    emit StatusNotifierItemRegistered(name);
    if (drops_ > 0) {
      --drops_;
      // As the extension does when its proxy for the item fails.
      QTimer::singleShot(160, this, [this, name] { Drop(name); });
    }
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& name);
  void StatusNotifierItemUnregistered(const QString& name);
  void StatusNotifierHostRegistered();

 private:
  void Drop(const QString& name) {
    items_.removeAll(name);
    std::fprintf(stdout, "Dropped %s\n", name.toUtf8().constData());
    std::fflush(stdout);
    emit StatusNotifierItemUnregistered(name);
  }
  QStringList items_;
  bool resets_ = false;
  int drops_ = 0;
};

// Takes every call and never answers.
class Hung : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return QString(); }
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QStringList args = app.arguments();
  Notifications service(args.contains(QStringLiteral("--silent")),
                        args.contains(QStringLiteral("--refuse-repeats")));
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[256];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf - 1);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    buf[n] = '\0';
    for (const QString& line : QString::fromUtf8(buf).split(QLatin1Char('\n'))) {
      if (line.startsWith(QLatin1String("invoke "))) service.Invoke(line.mid(7).trimmed().toUInt());
    }
  });
  int drops = 0;
  for (const QString& a : args)
    if (a.startsWith(QLatin1String("--drops="))) drops = a.mid(8).toInt();
  Watcher watcher(args.contains(QStringLiteral("--resets")), drops);
  if (app.arguments().contains(QStringLiteral("--watcher"))) {
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
      std::fprintf(stderr, "fake_notifyd: cannot register the watcher\n");
      return 1;
    }
    std::fprintf(stdout, "registered\n");
    std::fflush(stdout);
    return app.exec();
  }
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fprintf(stderr, "fake_notifyd: cannot register on the session bus\n");
    return 1;
  }
  Hung hung;
  if (app.arguments().contains(QStringLiteral("--hung-watcher")) &&
      (!bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &hung) ||
       !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))) {
    std::fprintf(stderr, "fake_notifyd: cannot hold the watcher's name\n");
    return 1;
  }
  std::fprintf(stdout, "registered\n");
  std::fflush(stdout);
  return app.exec();
}

#include "fake_notifyd.moc"
