#include "platform/instance/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include "platform/core/Errors.h"

namespace platform {

namespace {

// A connection that has not sent its whole line by then is dropped.
constexpr int kLineWaitMs = 5000;

QString Errno() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

// The user of the process at the other end of a local socket, or -1.
long PeerUid(qintptr fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
    return -1;
  return static_cast<long>(cred.uid);
}

// A folder that only this user can enter: a real folder (not a link), owned by
// the user, with no rights for anyone else.
bool IsPrivateFolder(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 0077) == 0;
}

// Makes path a private folder if it is missing; one of ours with too wide a
// mode is narrowed. Anything else (another user's, a link, a file) fails.
bool MakePrivateFolder(const QByteArray& path) {
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
  return IsPrivateFolder(path);
}

// The address of a socket file, or of a name in the abstract namespace (a
// leading zero byte, the name without a terminating one).
socklen_t SocketAddress(const QString& name, bool abstract, sockaddr_un* addr) {
  *addr = sockaddr_un{};
  addr->sun_family = AF_UNIX;
  const QByteArray bytes = abstract ? name.toUtf8() : QFile::encodeName(name);
  const qsizetype room = static_cast<qsizetype>(sizeof addr->sun_path) - 1;
  if (bytes.size() > room) return 0;
  std::memcpy(addr->sun_path + (abstract ? 1 : 0), bytes.constData(),
              static_cast<size_t>(bytes.size()));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + bytes.size() + 1);
}

// Waits until fd is ready for events, at most until deadline.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(qMax<qint64>(0, deadline.remainingTime())));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

bool OwnedFolder(const QByteArray& path) {
  struct stat st {};
  return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& displayKey, QObject* parent)
    : QObject(parent) {
  const QString dir = folder.isEmpty() ? DefaultFolder() : folder;
  key_ = displayKey.isEmpty() ? DisplayKey() : displayKey;
  if (dir.isEmpty()) {
    UseAbstractNamespace();
  } else {
    base_ = dir + QStringLiteral("/talvenor-") + key_;
  }
}

void SingleInstance::UseAbstractNamespace() {
  abstract_ = true;
  base_ = QStringLiteral("talvenor-%1-%2").arg(::getuid()).arg(key_);
}

SingleInstance::~SingleInstance() {
  qDeleteAll(serving_);
  StopListening();
  if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::DefaultFolder(const QString& runtimeDir, const QString& home) {
  if (QDir::isAbsolutePath(runtimeDir) && IsPrivateFolder(QFile::encodeName(runtimeDir)))
    return runtimeDir;
  if (!QDir::isAbsolutePath(home) || !OwnedFolder(QFile::encodeName(home))) return QString();
  // The cache folder may be a link (to a larger disk); it must be the user's.
  const QString cache = QDir::cleanPath(home + QStringLiteral("/.cache"));
  const QByteArray cachePath = QFile::encodeName(cache);
  if (::mkdir(cachePath.constData(), 0700) != 0 && errno != EEXIST) return QString();
  if (!OwnedFolder(cachePath)) return QString();
  // One folder per machine: a home shared over the network must not make the
  // copies of two machines wait for each other.
  QString host = QSysInfo::machineHostName();
  if (host.isEmpty()) host = QStringLiteral("localhost");
  host = QString::fromLatin1(host.toUtf8().toPercentEncoding("._-"));
  const QString ours = cache + QStringLiteral("/talvenor");
  const QString dir = ours + QLatin1Char('/') + host;
  if (!MakePrivateFolder(QFile::encodeName(ours)) || !MakePrivateFolder(QFile::encodeName(dir)))
    return QString();
  return dir;
}

QString SingleInstance::DefaultFolder() {
  QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty())
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
      home = QFile::decodeName(pw->pw_dir);
  return DefaultFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), home);
}

QString SingleInstance::DisplayKey(const QString& display, const QString& waylandDisplay) {
  QString key;
  if (!display.isEmpty()) {
    key = display;
    // host:display.screen -> host:display
    const qsizetype colon = key.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = key.indexOf(QLatin1Char('.'), colon + 1);
    if (colon >= 0 && dot > colon) key.truncate(dot);
  } else if (!waylandDisplay.isEmpty()) {
    key = QStringLiteral("wayland-") + waylandDisplay;
  } else {
    key = QStringLiteral("nodisplay");
  }
  return QString::fromLatin1(key.toUtf8().toPercentEncoding("._-"));
}

QString SingleInstance::DisplayKey() {
  return DisplayKey(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
}

bool SingleInstance::TryLock() {
  if (abstract_) {
    // A bound socket that never listens holds the name until the process ends.
    if (lockFd_ < 0) {
      lockFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (lockFd_ < 0) {
        error_ = QStringLiteral("cannot make a socket: %1").arg(Errno());
        return true;
      }
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = LockPath().toUtf8().left(sizeof addr.sun_path - 2);
    std::memcpy(addr.sun_path + 1, name.constData(), static_cast<size_t>(name.size()));
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(lockFd_, reinterpret_cast<sockaddr*>(&addr), len) == 0) return true;
    if (errno == EADDRINUSE) return false;
    error_ = QStringLiteral("cannot take the name %1: %2").arg(LockPath(), Errno());
    return true;
  }
  if (lockFd_ < 0) {
    lockFd_ = ::open(QFile::encodeName(LockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
      // No lock file here: the abstract namespace still keeps a second copy out.
      UseAbstractNamespace();
      return TryLock();
    }
  }
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK || errno == EINTR) return false;
  // A folder without locks (some network file systems): as above.
  ::close(lockFd_);
  lockFd_ = -1;
  UseAbstractNamespace();
  return TryLock();
}

// Stops taking connections (the notifier, maybe the caller, is deleted later
// by Listen or the destructor).
void SingleInstance::StopListening() {
  if (listener_) listener_->setEnabled(false);
  if (listenFd_ < 0) return;
  ::close(listenFd_);
  listenFd_ = -1;
  // Our own removal of the file is no reason to listen again.
  if (files_) files_->removePaths(files_->files());
  // The file is ours while we hold the lock.
  if (!abstract_) ::unlink(QFile::encodeName(SocketPath()).constData());
}

bool SingleInstance::Listen() {
  StopListening();
  delete listener_;
  listener_ = nullptr;
  if (!watch_) {
    // Accepting fails for good when no descriptors are left, and someone may
    // remove the socket file: both are mended by Watch. Nothing wakes the
    // program for it while the listener is sound.
    watch_ = new QTimer(this);
    watch_->setSingleShot(true);
    watch_->setInterval(kWatchMs);
    connect(watch_, &QTimer::timeout, this, &SingleInstance::Watch);
    files_ = new QFileSystemWatcher(this);
    connect(files_, &QFileSystemWatcher::fileChanged, this, &SingleInstance::Watch);
  }
  sockaddr_un addr;
  const socklen_t len = SocketAddress(SocketPath(), abstract_, &addr);
  const QByteArray path = QFile::encodeName(SocketPath());
  // Whatever is at the path is a socket of a copy that ended: we hold the lock.
  if (!abstract_) ::unlink(path.constData());
  const auto fail = [&](const char* what) {
    error_ = QStringLiteral("cannot listen on %1 (%2): %3")
                 .arg(SocketPath(), QLatin1String(what), Errno());
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  if (len == 0) {
    errno = ENAMETOOLONG;
    return fail("name");
  }
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail("socket");
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0) return fail("bind");
  // The folder is private already; the file is the user's alone as well.
  if (!abstract_ && ::chmod(path.constData(), 0600) != 0) return fail("chmod");
  if (::listen(listenFd_, 50) != 0) return fail("listen");
  error_.clear();
  listener_ = new QSocketNotifier(QSocketNotifier::Read, this);
  listener_->setSocket(listenFd_);
  connect(listener_, &QSocketNotifier::activated, this, [this] { Accept(); });
  listener_->setEnabled(true);
  if (!abstract_) files_->addPath(SocketPath());
  return true;
}

void SingleInstance::ListenOrRetry() {
  if (!Listen()) watch_->start();
}

bool SingleInstance::ListenerHealthy() const {
  if (listenFd_ < 0) return false;
  if (abstract_) return true;
  struct stat st {};
  return ::lstat(QFile::encodeName(SocketPath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void SingleInstance::Watch() {
  if (!ListenerHealthy()) ListenOrRetry();
}

SingleInstance::Result SingleInstance::Claim(const QString& command, int waitMs) {
  if (TryLock()) {
    if (error_.isEmpty()) ListenOrRetry();
    return Result::Owner;
  }
  return Deliver(command, waitMs);
}

SingleInstance::Result SingleInstance::Deliver(const QString& command, int waitMs) {
  QDeadlineTimer deadline(waitMs);
  QByteArray line = command.toUtf8();
  line.replace('\n', ' ');
  line += '\n';
  sockaddr_un addr;
  const socklen_t len = SocketAddress(SocketPath(), abstract_, &addr);
  while (!deadline.hasExpired()) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error_ = QStringLiteral("cannot make a socket: %1").arg(Errno());
      return Result::Failed;
    }
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
      ::close(*f);
      delete f;
    });
    // A full backlog makes connect wait; the running copy answers within a
    // second when it is alive.
    const timeval step{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &step, sizeof step);
    if (len == 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
      // The running copy may be between taking the lock and listening, or it
      // may just have ended: then the lock is ours.
      if (TryLock()) {
        if (error_.isEmpty()) ListenOrRetry();
        return Result::Owner;
      }
      QThread::msleep(50);
      continue;
    }
    const long peer = PeerUid(fd);
    if (peer != static_cast<long>(::getuid())) {
      error_ = QStringLiteral("%1 is held by another user (uid %2)").arg(SocketPath()).arg(peer);
      return Result::Failed;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    qsizetype sent = 0;
    while (sent < line.size() && WaitFor(fd, POLLOUT, deadline)) {
      const ssize_t n = ::send(fd, line.constData() + sent, static_cast<size_t>(line.size() - sent),
                               MSG_NOSIGNAL);
      if (n > 0)
        sent += n;
      else if (errno != EAGAIN && errno != EINTR)
        break;
    }
    QByteArray reply;
    char buf[64];
    while (sent == line.size() && !reply.contains('\n') && WaitFor(fd, POLLIN, deadline)) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0)
        reply.append(buf, n);
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        break;
    }
    if (reply.startsWith("ok\n")) return Result::Delivered;
    if (reply.startsWith("unknown\n")) return Result::Refused;
    error_ = QStringLiteral("the running copy did not answer on %1").arg(SocketPath());
    return Result::Failed;
  }
  error_ = QStringLiteral("the running copy holds %1 but cannot be reached").arg(LockPath());
  return Result::Failed;
}

// One connection of a later start: its descriptor, read when data comes, and
// dropped when its line does not come in time.
class SingleInstance::Connection : public QObject {
 public:
  explicit Connection(int fd) : fd_(fd), notifier_(fd, QSocketNotifier::Read) {
    timeout_.setSingleShot(true);
    timeout_.start(kLineWaitMs);
  }
  ~Connection() override { ::close(fd_); }

  // Ends it from inside one of its own signals as well.
  void Close() {
    notifier_.setEnabled(false);
    timeout_.stop();
    deleteLater();
  }

  const int fd_;
  QSocketNotifier notifier_;
  QTimer timeout_;
  QByteArray buffer_;
};

void SingleInstance::Accept() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      Serve(fd);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    // No descriptors left, or a broken listener: give it up instead of being
    // woken for it without end, and set it up again a little later.
    StopListening();
    watch_->start();
    return;
  }
}

void SingleInstance::Serve(int fd) {
  // Only the user's own processes may hand over a command (anyone can reach a
  // name in the abstract namespace).
  if (PeerUid(fd) != static_cast<long>(::getuid())) {
    ::close(fd);
    return;
  }
  auto* c = new Connection(fd);
  serving_.append(c);
  while (serving_.size() > kMaxConnections) serving_.takeFirst()->Close();
  const auto drop = [this, c] {
    serving_.removeOne(c);
    c->Close();
  };
  connect(&c->timeout_, &QTimer::timeout, this, drop);
  connect(&c->notifier_, &QSocketNotifier::activated, this, [this, c, drop] {
    char buf[512];
    const ssize_t n = ::recv(c->fd_, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) return drop();  // gone before its line
    c->buffer_.append(buf, n);
    const qsizetype end = c->buffer_.indexOf('\n');
    if (end < 0 ? c->buffer_.size() > kMaxCommand : end > kMaxCommand) return drop();
    if (end < 0) return;
    const QString command = QString::fromUtf8(c->buffer_.left(end)).trimmed();
    // One command per connection. Out of the list and quiet before the
    // handler runs: it may wait handling events, and further starts must not
    // end this one meanwhile.
    serving_.removeOne(c);
    c->notifier_.setEnabled(false);
    c->timeout_.stop();
    bool known = false;
    Guard([&] { known = OnCommand && OnCommand(command); });
    const char* answer = known ? "ok\n" : "unknown\n";
    // A few bytes on a fresh connection: the socket's buffer takes them at once.
    (void)::send(c->fd_, answer, std::strlen(answer), MSG_NOSIGNAL);
    c->Close();
  });
}

}  // namespace platform
