#include "platform/instance/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cerrno>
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

}  // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& displayKey, QObject* parent)
    : QObject(parent) {
  const QString dir = folder.isEmpty() ? DefaultFolder() : folder;
  const QString key = displayKey.isEmpty() ? DisplayKey() : displayKey;
  if (!dir.isEmpty()) base_ = dir + QStringLiteral("/talvenor-") + key;
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file
  if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::DefaultFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) return runtime;
  // A folder of our own in /tmp, never one that someone else made for us.
  const QString dir = QStringLiteral("/tmp/talvenor-%1").arg(::getuid());
  const QByteArray path = dir.toLocal8Bit();
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return QString();
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 0077) != 0)
    return QString();
  return dir;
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
  if (lockFd_ < 0) {
    lockFd_ = ::open(LockPath().toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
      error_ = QStringLiteral("cannot open %1: %2").arg(LockPath(), Errno());
      return true;  // no guard possible: run unguarded rather than not at all
    }
  }
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK || errno == EINTR) return false;
  error_ = QStringLiteral("cannot lock %1: %2").arg(LockPath(), Errno());
  return true;
}

bool SingleInstance::Listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Whatever is at the path is a socket of a copy that ended: we hold the lock.
  QLocalServer::removeServer(SocketPath());
  if (!server_->listen(SocketPath())) {
    error_ = QStringLiteral("cannot listen on %1: %2").arg(SocketPath(), server_->errorString());
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
  return true;
}

SingleInstance::Result SingleInstance::Claim(const QString& command, int waitMs) {
  if (base_.isEmpty()) {
    error_ = QStringLiteral("no private runtime folder for the single-copy lock");
    return Result::Owner;
  }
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
