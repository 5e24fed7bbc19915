#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "platform/instance/SingleInstance.h"

using platform::SingleInstance;
using Result = SingleInstance::Result;

namespace {

// Runs the event loop until pred holds or the limit (which only catches a hang) passes.
template <class Pred>
bool PumpUntil(Pred pred, int limitMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!pred() && t.elapsed() < limitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return pred();
}

// A later start, on a thread of its own so that the running copy's event loop
// can answer it.
std::future<std::pair<Result, QString>> StartLater(const QString& folder, const QString& command,
                                                   int waitMs = 20000,
                                                   const QString& key = QStringLiteral("k")) {
  return std::async(std::launch::async, [=] {
    SingleInstance later(folder, key);
    const Result r = later.Claim(command, waitMs);
    return std::make_pair(r, later.ErrorText());
  });
}

template <class T>
bool PumpUntilReady(std::future<T>& f) {
  return PumpUntil(
      [&] { return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString folder() const { return dir.path(); }
};

}  // namespace

TEST(DisplayKey, NamesOneDisplayPerSession) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* key;
  } cases[] = {
      {":0", "", "%3A0"},
      {":0.1", "", "%3A0"},  // a screen of display :0
      {"localhost:10.0", "", "localhost%3A10"},
      {"/tmp/launch-x/org.x:0", "", "%2Ftmp%2Flaunch-x%2Forg.x%3A0"},
      {":1", "wayland-0", "%3A1"},  // XWayland session: the X display counts
      {"", "wayland-1", "wayland-wayland-1"},
      {"", "", "nodisplay"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        SingleInstance::DisplayKey(QString::fromUtf8(c.display), QString::fromUtf8(c.wayland)),
        QString::fromUtf8(c.key))
        << c.display << " / " << c.wayland;
}

TEST_F(SingleInstanceTest, LaterStartHandsItsCommandToTheRunningCopy) {
  SingleInstance first(folder(), QStringLiteral("k"));
  ASSERT_EQ(first.Claim(QStringLiteral("show")), Result::Owner) << first.ErrorText().toStdString();
  ASSERT_TRUE(first.ErrorText().isEmpty()) << first.ErrorText().toStdString();
  QStringList got;
  bool onUiThread = true;
  first.OnCommand = [&](const QString& command) {
    got << command;
    onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    return command == QLatin1String("show") || command == QLatin1String("restart");
  };
  struct Case {
    const char* command;
    Result result;
  } cases[] = {
      {"show", Result::Delivered},          {"restart", Result::Delivered},
      {"  show  ", Result::Delivered},  // blanks around the command do not matter
      {"launch-missiles", Result::Refused}, {"", Result::Refused},
  };
  for (const Case& c : cases) {
    auto later = StartLater(folder(), QString::fromUtf8(c.command));
    ASSERT_TRUE(PumpUntilReady(later)) << c.command;
    const auto [result, error] = later.get();
    EXPECT_EQ(result, c.result) << c.command << ": " << error.toStdString();
  }
  EXPECT_EQ(got, (QStringList{"show", "restart", "show", "launch-missiles", ""}));
  EXPECT_TRUE(onUiThread);
}

TEST_F(SingleInstanceTest, OtherDisplaysAndFoldersRunCopiesOfTheirOwn) {
  QTemporaryDir otherUser;
  SingleInstance a(folder(), QStringLiteral("%3A0"));
  SingleInstance b(folder(), QStringLiteral("%3A1"));
  SingleInstance c(otherUser.path(), QStringLiteral("%3A0"));
  EXPECT_EQ(a.Claim(QStringLiteral("show")), Result::Owner);
  EXPECT_EQ(b.Claim(QStringLiteral("show")), Result::Owner);
  EXPECT_EQ(c.Claim(QStringLiteral("show")), Result::Owner);
  for (SingleInstance* s : {&a, &b, &c}) EXPECT_TRUE(s->ErrorText().isEmpty());
}

// What a killed copy leaves: the lock file (its lock went with the process) and
// a socket file nobody listens on; or some plain file where the socket goes.
TEST_F(SingleInstanceTest, LeftoversOfAKilledCopyNeverBlockTheNextStart) {
  for (bool socketFile : {true, false}) {
    SCOPED_TRACE(socketFile ? "stale socket" : "plain file at the socket path");
    SingleInstance probe(folder(), QStringLiteral("k"));
    const QByteArray sock = probe.SocketPath().toLocal8Bit();
    const int lockFd = ::open(probe.LockPath().toLocal8Bit().constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    ::unlink(sock.constData());
    if (socketFile) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, sock.constData(), sizeof addr.sun_path - 1);
      ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      ASSERT_EQ(::listen(fd, 1), 0);
      ::close(fd);  // the listener dies, the file stays
    } else {
      QFile f(probe.SocketPath());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("junk");
    }
    ::close(lockFd);  // the copy is gone

    SingleInstance next(folder(), QStringLiteral("k"));
    ASSERT_EQ(next.Claim(QStringLiteral("show"), 3000), Result::Owner);
    EXPECT_TRUE(next.ErrorText().isEmpty()) << next.ErrorText().toStdString();
    int shows = 0;
    next.OnCommand = [&](const QString&) { return ++shows, true; };
    auto later = StartLater(folder(), QStringLiteral("show"));
    ASSERT_TRUE(PumpUntilReady(later));
    EXPECT_EQ(later.get().first, Result::Delivered);
    EXPECT_EQ(shows, 1);
  }
}

// The running copy may be inside a nested wait of its own (the animation test
// waits ten seconds handling events): the hand-over is served during it.
TEST_F(SingleInstanceTest, RunningCopyAnswersFromInsideANestedWait) {
  SingleInstance first(folder(), QStringLiteral("k"));
  ASSERT_EQ(first.Claim(QStringLiteral("show")), Result::Owner);
  bool shown = false;
  first.OnCommand = [&](const QString&) { return shown = true; };
  std::future<std::pair<Result, QString>> later;
  bool servedInsideWait = false;
  QTimer::singleShot(0, [&] {
    later = StartLater(folder(), QStringLiteral("show"));
    QElapsedTimer wait;
    wait.start();
    QTimer wake;
    wake.start(20);
    while (wait.elapsed() < 10000 && !shown)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    servedInsideWait = shown;
  });
  ASSERT_TRUE(PumpUntil([&] { return later.valid(); }));
  ASSERT_TRUE(PumpUntilReady(later));
  EXPECT_TRUE(servedInsideWait);
  EXPECT_EQ(later.get().first, Result::Delivered);
}

// A copy that holds the lock but never answers: the later start gives up and
// says so instead of counting alongside it.
TEST_F(SingleInstanceTest, HungRunningCopyMakesTheLaterStartFailNotRun) {
  SingleInstance first(folder(), QStringLiteral("k"));
  ASSERT_EQ(first.Claim(QStringLiteral("show")), Result::Owner);
  first.OnCommand = [](const QString&) { return true; };
  // No event loop runs here while the later start waits.
  SingleInstance later(folder(), QStringLiteral("k"));
  EXPECT_EQ(later.Claim(QStringLiteral("show"), 1500), Result::Failed);
  EXPECT_FALSE(later.ErrorText().isEmpty());
}

// Started while the lock's holder has not yet listened, or is ending: once the
// lock is free the later start becomes the running copy.
TEST_F(SingleInstanceTest, LockReleasedDuringTheWaitMakesTheLaterStartTheOwner) {
  SingleInstance probe(folder(), QStringLiteral("k"));
  const int fd = ::open(probe.LockPath().toLocal8Bit().constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  auto later = StartLater(folder(), QStringLiteral("show"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::close(fd);
  ASSERT_EQ(later.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(later.get().first, Result::Owner);
}

TEST_F(SingleInstanceTest, MalformedRequestsAreDroppedAndServingGoesOn) {
  SingleInstance first(folder(), QStringLiteral("k"));
  ASSERT_EQ(first.Claim(QStringLiteral("show")), Result::Owner);
  QStringList got;
  first.OnCommand = [&](const QString& c) { return got << c, true; };
  for (const QByteArray& junk :
       {QByteArray(SingleInstance::kMaxCommand + 10, 'x'),  // no end of line
        QByteArray(SingleInstance::kMaxCommand + 10, 'y') + "\n"}) {
    QLocalSocket raw;
    raw.connectToServer(first.SocketPath());
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write(junk);
    raw.flush();
    ASSERT_TRUE(PumpUntil([&] {
      raw.waitForReadyRead(0);
      return raw.state() == QLocalSocket::UnconnectedState;
    }));
    EXPECT_TRUE(raw.readAll().isEmpty());
  }
  auto later = StartLater(folder(), QStringLiteral("show"));
  ASSERT_TRUE(PumpUntilReady(later));
  EXPECT_EQ(later.get().first, Result::Delivered);
  EXPECT_EQ(got, QStringList{"show"});
}
