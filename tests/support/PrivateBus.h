#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>

// A session bus of the tests' own: a dbus-daemon that this process's session
// bus connection then uses (DBUS_SESSION_BUS_ADDRESS is set before the first
// use of the session bus).
struct PrivateBus {
  QString address;
  qint64 pid = 0;

  // Gives what went wrong, or an empty text.
  QString Start() {
    QProcess bus;
    bus.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
         QStringLiteral("--print-pid=1"), QStringLiteral("--nopidfile")});
    if (!bus.waitForFinished(10000)) return QStringLiteral("dbus-daemon did not start");
    const QStringList lines = QString::fromUtf8(bus.readAllStandardOutput()).split('\n');
    if (lines.size() < 2)
      return QStringLiteral("dbus-daemon said: ") + QString::fromUtf8(bus.readAllStandardError());
    address = lines[0].trimmed();
    pid = lines[1].trimmed().toLongLong();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    return QString();
  }
  void Stop() {
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    pid = 0;
  }
};
