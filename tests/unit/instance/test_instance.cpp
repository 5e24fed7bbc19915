#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "platform/instance/SingleInstance.h"
#include "support/Pump.h"

using platform::SingleInstance;
using Result = SingleInstance::Result;

namespace {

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

namespace {

// Sets an environment variable (or unsets it, for a null value) for a scope.
class EnvVar {
 public:
  EnvVar(const char* name, const QString* value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)) {
    old_ = qgetenv(name);
    if (value)
      qputenv(name, QFile::encodeName(*value));
    else
      qunsetenv(name);
  }
  ~EnvVar() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

constexpr uid_t kNobody = 65534;

mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QString HostFolder(const QString& home) {
  return home + QStringLiteral("/.cache/talvenor/") +
         QString::fromLatin1(QSysInfo::machineHostName().toUtf8().toPercentEncoding("._-"));
}

}  // namespace

// The guard's folder is the user's own: the runtime folder when it is private,
// else a private folder under the home; never a shared or foreign one.
TEST(GuardFolder, OnlyAPrivateFolderOfTheUser) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    bool needsRoot;  // makes a folder of another user
    std::function<void(const QString& run, const QString& home)> arrange;
    enum { Runtime, Home, None } expected;
  } cases[] = {
      {"private runtime folder", false, [](const QString&, const QString&) {}, Case::Runtime},
      {"runtime folder open to others", false,
       [](const QString& run, const QString&) {
         ::chmod(QFile::encodeName(run).constData(), 0755);
       },
       Case::Home},
      {"runtime folder is a link", false,
       [](const QString& run, const QString&) {
         QDir().rename(run, run + QStringLiteral(".real"));
         QFile::link(run + QStringLiteral(".real"), run);
       },
       Case::Home},
      {"runtime folder of another user", true,
       [](const QString& run, const QString&) {
         ASSERT_EQ(::chown(QFile::encodeName(run).constData(), kNobody, kNobody), 0);
       },
       Case::Home},
      {"no runtime folder", false,
       [](const QString& run, const QString&) { QDir(run).removeRecursively(); }, Case::Home},
      {"our folder under the home made too open is narrowed", false,
       [](const QString& run, const QString& home) {
         QDir(run).removeRecursively();
         QDir().mkpath(HostFolder(home));
         ::chmod(QFile::encodeName(HostFolder(home)).constData(), 0777);
       },
       Case::Home},
      {"folder under the home is a link", false,
       [](const QString& run, const QString& home) {
         QDir(run).removeRecursively();
         QDir().mkpath(home + QStringLiteral("/elsewhere"));
         QDir().mkpath(home + QStringLiteral("/.cache/talvenor"));
         QFile::link(home + QStringLiteral("/elsewhere"), HostFolder(home));
       },
       Case::None},
      {"folder under the home of another user", true,
       [](const QString& run, const QString& home) {
         QDir(run).removeRecursively();
         QDir().mkpath(home + QStringLiteral("/.cache/talvenor"));
         ASSERT_EQ(::chown(QFile::encodeName(home + QStringLiteral("/.cache/talvenor")).constData(),
                           kNobody, kNobody),
                   0);
       },
       Case::None},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    const QString run = tmp.path() + QStringLiteral("/run");
    const QString home = tmp.path() + QStringLiteral("/home");
    QDir().mkpath(run);
    QDir().mkpath(home);
    ::chmod(QFile::encodeName(run).constData(), 0700);
    c.arrange(run, home);
    const QString got = SingleInstance::DefaultFolder(run, home);
    switch (c.expected) {
      case Case::Runtime:
        EXPECT_EQ(got.toStdString(), run.toStdString());
        break;
      case Case::Home:
        EXPECT_EQ(got.toStdString(), HostFolder(home).toStdString());
        EXPECT_EQ(ModeOf(got), 0700u);
        break;
      case Case::None:
        EXPECT_EQ(got.toStdString(), "");
        break;
    }
  }
  EXPECT_EQ(SingleInstance::DefaultFolder(QString(), QString()).toStdString(), "");
}

// Without a runtime folder, someone else's folder at the shared place the guard
// once used (/tmp/talvenor-<uid>) or a home without a usable folder must not
// turn the guard off: a second copy on the display is still handed over.
TEST(GuardFolder, NoRuntimeFolderStillKeepsASecondCopyOut) {
  const QString oldPlace = QStringLiteral("/tmp/talvenor-%1").arg(::getuid());
  QTemporaryDir tmp;
  const QString home = tmp.path() + QStringLiteral("/home");
  QDir().mkpath(home);
  const QString nowhere = tmp.path() + QStringLiteral("/no-such-home");
  struct Case {
    const char* name;
    const QString* home;
    bool abstract;
  } cases[] = {
      {"home folder", &home, false},
      {"no usable home", &nowhere, true},
  };
  // Someone else's folder, or for an ordinary user running the test a link
  // that is no folder of ours, at the old place.
  const bool madeOldPlace = !QFileInfo::exists(oldPlace) && !QFileInfo(oldPlace).isSymLink();
  if (madeOldPlace) {
    if (::geteuid() == 0) {
      QDir().mkpath(oldPlace);
      ASSERT_EQ(::chown(QFile::encodeName(oldPlace).constData(), kNobody, kNobody), 0);
    } else {
      QFile::link(tmp.path(), oldPlace);
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvVar runtime("XDG_RUNTIME_DIR", nullptr);
    EnvVar homeVar("HOME", c.home);
    SingleInstance first(QString(), QStringLiteral("k"));
    ASSERT_EQ(first.Claim(QStringLiteral("show")), Result::Owner);
    EXPECT_EQ(first.ErrorText().toStdString(), "");
    EXPECT_EQ(first.InAbstractNamespace(), c.abstract);
    if (!c.abstract)
      EXPECT_TRUE(first.SocketPath().startsWith(home + QLatin1Char('/')))
          << first.SocketPath().toStdString();
    int shows = 0;
    first.OnCommand = [&](const QString&) { return ++shows, true; };
    auto later = StartLater(QString(), QStringLiteral("show"));
    ASSERT_TRUE(PumpUntilReady(later));
    const auto [result, error] = later.get();
    EXPECT_EQ(result, Result::Delivered) << error.toStdString();
    EXPECT_EQ(shows, 1);
  }
  if (madeOldPlace) {
    QFile::remove(oldPlace);
    QDir().rmdir(oldPlace);
  }
}

// Anyone may reach a name in the abstract namespace: another user's command is
// dropped unanswered.
TEST(GuardFolder, AbstractNameServesOnlyTheSameUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  QTemporaryDir tmp;
  EnvVar runtime("XDG_RUNTIME_DIR", nullptr);
  const QString nowhere = tmp.path() + QStringLiteral("/no-such-home");
  EnvVar homeVar("HOME", &nowhere);
  SingleInstance owner(QString(), QStringLiteral("k-other-user"));
  ASSERT_EQ(owner.Claim(QStringLiteral("show")), Result::Owner);
  ASSERT_TRUE(owner.InAbstractNamespace());
  int shows = 0;
  owner.OnCommand = [&](const QString&) { return ++shows, true; };
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
    QLocalSocket s;
    s.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    s.connectToServer(owner.SocketPath());
    if (!s.waitForConnected(5000)) ::_exit(4);
    s.write("show\n");
    s.flush();
    while (s.state() == QLocalSocket::ConnectedState && s.bytesAvailable() == 0)
      s.waitForReadyRead(10000);
    ::_exit(s.readAll().isEmpty() ? 0 : 5);
  }
  int status = -1;
  bool ended = false;
  ASSERT_TRUE(PumpUntil([&] { return ended = ended || ::waitpid(pid, &status, WNOHANG) == pid; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(shows, 0);
}

namespace {

int OpenDescriptors() {
  return static_cast<int>(
      QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Lowers this process's descriptor limit for a scope.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = soft;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }

 private:
  rlimit old_{};
};

// A client that connects and never writes. -1 when the connection is refused
// or the path is gone; -2 when the listener's queue is full for now.
int IdleClient(const QByteArray& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  const int err = errno;
  ::close(fd);
  return err == EAGAIN ? -2 : -1;
}

}  // namespace

// Far more idle connections than descriptors to serve them: the running copy
// serves a bounded number, so a later start is still answered within a second.
TEST_F(SingleInstanceTest, FloodOfIdleConnectionsDoesNotShutOutALaterStart) {
  SingleInstance first(folder(), QStringLiteral("k"));
  ASSERT_EQ(first.Claim(QStringLiteral("show")), Result::Owner);
  int shows = 0;
  first.OnCommand = [&](const QString&) { return ++shows, true; };
  constexpr int kClients = 300;
  std::vector<int> clients;
  {
    // Room for the clients' ends, not for the running copy to hold them all.
    DescriptorLimit limit(static_cast<rlim_t>(OpenDescriptors() + kClients + 40));
    const QByteArray path = QFile::encodeName(first.SocketPath());
    QElapsedTimer t;
    t.start();
    while (static_cast<int>(clients.size()) < kClients && t.elapsed() < 20000) {
      const int fd = IdleClient(path);
      if (fd >= 0) clients.push_back(fd);
      if (fd == -1 && !QFileInfo::exists(first.SocketPath())) break;  // the listener closed
      if (fd != -2 && clients.size() % 8 != 0) continue;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto later = StartLater(folder(), QStringLiteral("show"), 1000);
    ASSERT_TRUE(PumpUntilReady(later));
    const auto [result, error] = later.get();
    EXPECT_EQ(result, Result::Delivered) << error.toStdString();
  }
  for (int fd : clients) ::close(fd);
  EXPECT_EQ(shows, 1);
}

// Someone removes the socket file: the running copy notices at once (nothing
// polls for it) and listens again, and a later start is served.
TEST_F(SingleInstanceTest, RemovedSocketFileIsSetUpAgain) {
  SingleInstance first(folder(), QStringLiteral("k"));
  ASSERT_EQ(first.Claim(QStringLiteral("show")), Result::Owner);
  int shows = 0;
  first.OnCommand = [&](const QString&) { return ++shows, true; };
  const auto timersRunning = [&] {
    const QList<QTimer*> timers = first.findChildren<QTimer*>();
    return std::count_if(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); });
  };
  EXPECT_EQ(timersRunning(), 0) << "a sound listener wakes nobody";
  ASSERT_EQ(::unlink(QFile::encodeName(first.SocketPath()).constData()), 0);
  EXPECT_TRUE(PumpUntil([&] { return QFileInfo::exists(first.SocketPath()); }, 5000));
  auto later = StartLater(folder(), QStringLiteral("show"), 1000);
  ASSERT_TRUE(PumpUntilReady(later));
  const auto [result, error] = later.get();
  EXPECT_EQ(result, Result::Delivered) << error.toStdString();
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(timersRunning(), 0);
}

// Accepting fails when no descriptors are left and the listener is given up:
// the running copy listens again once it can, and a later start is served.
TEST_F(SingleInstanceTest, ListenerThatFailedIsSetUpAgain) {
  SingleInstance first(folder(), QStringLiteral("k"));
  ASSERT_EQ(first.Claim(QStringLiteral("show")), Result::Owner);
  int shows = 0;
  first.OnCommand = [&](const QString&) { return ++shows, true; };
  const QByteArray path = QFile::encodeName(first.SocketPath());
  std::vector<int> fillers;
  {
    DescriptorLimit limit(static_cast<rlim_t>(OpenDescriptors() + 16));
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Accepting it fails: the listener is given up and its socket file removed.
    EXPECT_TRUE(PumpUntil([&] { return !QFileInfo::exists(first.SocketPath()); }, 5000));
    for (int fd : fillers) ::close(fd);
    ::close(client);
  }
  auto later = StartLater(folder(), QStringLiteral("show"), 1000);
  ASSERT_TRUE(PumpUntilReady(later));
  const auto [result, error] = later.get();
  EXPECT_EQ(result, Result::Delivered) << error.toStdString();
  EXPECT_EQ(shows, 1);
}
