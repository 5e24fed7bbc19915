#include "platform/instance/SingleInstance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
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
  if (server_) server_->close();  // removes the socket file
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

bool SingleInstance::Listen() {
  delete server_;
  server_ = new QLocalServer(this);
  if (abstract_) {
    server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
  } else {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever is at the path is a socket of a copy that ended: we hold the lock.
    QLocalServer::removeServer(SocketPath());
  }
  if (!watch_) {
    // Qt closes a listener for good when accepting fails (no descriptors
    // left); someone may also remove the socket file. Both are mended here.
    watch_ = new QTimer(this);
    watch_->setInterval(kWatchMs);
    connect(watch_, &QTimer::timeout, this, &SingleInstance::Watch);
    watch_->start();
  }
  if (!server_->listen(SocketPath())) {
    error_ = QStringLiteral("cannot listen on %1: %2").arg(SocketPath(), server_->errorString());
    delete server_;
    server_ = nullptr;
    return false;
  }
  error_.clear();
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
  return true;
}

bool SingleInstance::ListenerHealthy() const {
  if (!server_ || !server_->isListening()) return false;
  if (abstract_) return true;
  struct stat st {};
  return ::lstat(QFile::encodeName(SocketPath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void SingleInstance::Watch() {
  if (!ListenerHealthy()) Listen();
}

SingleInstance::Result SingleInstance::Claim(const QString& command, int waitMs) {
  if (TryLock()) {
    if (error_.isEmpty()) Listen();
    return Result::Owner;
  }
  return Deliver(command, waitMs);
}

SingleInstance::Result SingleInstance::Deliver(const QString& command, int waitMs) {
  QDeadlineTimer deadline(waitMs);
  QByteArray line = command.toUtf8();
  line.replace('\n', ' ');
  line += '\n';
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    if (abstract_) socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(static_cast<int>(qMin<qint64>(1000, deadline.remainingTime())))) {
      // The running copy may be between taking the lock and listening, or it
      // may just have ended: then the lock is ours.
      if (TryLock()) {
        if (error_.isEmpty()) Listen();
        return Result::Owner;
      }
      QThread::msleep(50);
      continue;
    }
    const long peer = PeerUid(socket.socketDescriptor());
    if (peer != static_cast<long>(::getuid())) {
      error_ = QStringLiteral("%1 is held by another user (uid %2)").arg(SocketPath()).arg(peer);
      return Result::Failed;
    }
    socket.write(line);
    socket.flush();
    QByteArray reply;
    while (!reply.contains('\n') && !deadline.hasExpired() &&
           socket.state() == QLocalSocket::ConnectedState) {
      if (socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
        reply += socket.readAll();
    }
    reply += socket.readAll();
    if (reply.startsWith("ok\n")) return Result::Delivered;
    if (reply.startsWith("unknown\n")) return Result::Refused;
    error_ = QStringLiteral("the running copy did not answer on %1").arg(SocketPath());
    return Result::Failed;
  }
  error_ = QStringLiteral("the running copy holds %1 but cannot be reached").arg(LockPath());
  return Result::Failed;
}

void SingleInstance::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) Serve(socket);
}

void SingleInstance::Serve(QLocalSocket* socket) {
  // Only the user's own processes may hand over a command (anyone can reach a
  // name in the abstract namespace).
  if (PeerUid(socket->socketDescriptor()) != static_cast<long>(::getuid())) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  serving_.append(socket);
  connect(socket, &QObject::destroyed, this, [this, socket] { serving_.removeOne(socket); });
  while (serving_.size() > kMaxConnections) {
    QLocalSocket* oldest = serving_.takeFirst();
    oldest->abort();
    oldest->deleteLater();
  }
  auto* timeout = new QTimer(socket);
  timeout->setSingleShot(true);
  auto drop = [socket] {
    socket->abort();
    socket->deleteLater();
  };
  connect(timeout, &QTimer::timeout, socket, drop);
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, drop] {
    *buffer += socket->readAll();
    const qsizetype end = buffer->indexOf('\n');
    if (end < 0) {
      if (buffer->size() > kMaxCommand) drop();
      return;
    }
    if (end > kMaxCommand) {
      drop();
      return;
    }
    const QString command = QString::fromUtf8(buffer->left(end)).trimmed();
    buffer->clear();
    socket->disconnect(this);  // one command per connection
    bool known = false;
    Guard([&] { known = OnCommand && OnCommand(command); });
    socket->write(known ? "ok\n" : "unknown\n");
    socket->flush();
    socket->disconnectFromServer();
  });
  timeout->start(kLineWaitMs);
  if (socket->bytesAvailable() > 0) emit socket->readyRead();
}

}  // namespace platform
