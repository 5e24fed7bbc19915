#pragma once

#include <gtest/gtest.h>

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

  void Start() {
    QProcess bus;
    bus.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
         QStringLiteral("--print-pid=1"), QStringLiteral("--nopidfile")});
    ASSERT_TRUE(bus.waitForFinished(10000)) << "dbus-daemon did not start";
    const QStringList lines = QString::fromUtf8(bus.readAllStandardOutput()).split('\n');
    ASSERT_GE(lines.size(), 2) << "dbus-daemon said: " << bus.readAllStandardError().constData();
    address = lines[0].trimmed();
    pid = lines[1].trimmed().toLongLong();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  }
  void Stop() {
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    pid = 0;
  }
};
