// A stand-in for the desktop's notification service on the session bus: it
// reports every call on standard output and answers like a real one.
//   --silent: takes every notification and never answers (a hung service).
//   --hung-watcher: also holds the StatusNotifierWatcher's name on the bus and
//   answers nothing at all there (a tray host that hangs).
//   --watcher: instead a StatusNotifierWatcher with a host registered, which
//   reports each item that registers ("Item <name>") and shows nothing.
// Lines on standard input act as the user would:
//   invoke <id>   chooses the notification (its "default" action)
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusVirtualObject>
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
  explicit Notifications(bool silent) : silent_(silent) {}

  void Invoke(uint id) { emit ActionInvoked(id, QStringLiteral("default")); }

 public slots:
  QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    (void)hints;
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
};

class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
  Q_PROPERTY(int ProtocolVersion READ Version)
 public:
  bool HostRegistered() const { return true; }
  QStringList Items() const { return items_; }
  int Version() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& name) {
    items_ << name;
    std::fprintf(stdout, "Item %s\n", name.toUtf8().constData());
    std::fflush(stdout);
    emit StatusNotifierItemRegistered(name);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& name);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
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
  Notifications service(app.arguments().contains(QStringLiteral("--silent")));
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
  Watcher watcher;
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
