#include "platform/db/DataPlace.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

const char kDataFile[] = "/Data/eye.mdb";

// Installed programs live under /usr; even root must not write there.
bool IsSystemFolder(const QString& dir) {
  return dir == QLatin1String("/usr") || dir.startsWith(QLatin1String("/usr/"));
}

QString Errno() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes all of data and flushes it to the disk. Gives the cause of a failure:
// a disk that fills up mid-way first takes part of the data without an error.
QString WriteAll(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno();
    }
    if (n == 0) return QString::fromLocal8Bit(std::strerror(ENOSPC));
    p += n;
    left -= n;
  }
  return ::fsync(fd) == 0 ? QString() : Errno();
}

// Copies from to a new file to that must not exist yet: written under a
// temporary name in the same folder, flushed to disk, then linked into place,
// which fails rather than replace a file made meanwhile (a second start of the
// same user on another display).
QString CopyWithoutReplacing(const QString& from, const QString& to) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly))
    return QStringLiteral("cannot read %1: %2").arg(from, in.errorString());
  const QString folder = QFileInfo(to).absolutePath();
  QTemporaryFile tmp(folder + QStringLiteral("/.eye.mdb.XXXXXX"));
  if (!tmp.open()) return QStringLiteral("cannot write in %1: %2").arg(folder, tmp.errorString());
  const QByteArray data = in.readAll();
  if (in.error() != QFileDevice::NoError)
    return QStringLiteral("cannot read %1: %2").arg(from, in.errorString());
  if (const QString cause = WriteAll(tmp.handle(), data); !cause.isEmpty())
    return QStringLiteral("cannot write %1: %2").arg(tmp.fileName(), cause);
  const QByteArray target = QFile::encodeName(to);
  if (::link(QFile::encodeName(tmp.fileName()).constData(), target.constData()) != 0 &&
      errno != EEXIST)
    return QStringLiteral("cannot make %1: %2").arg(to, Errno());
  return QString();  // the temporary name goes with tmp
}

}  // namespace

bool IsSqliteFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  return f.read(16) == QByteArray(kHeader, 16);
}

DataPlaceFacts CurrentDataPlaceFacts(const QString& exeDir) {
  DataPlaceFacts facts;
  facts.exeDir = exeDir;
  facts.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
  facts.home = qEnvironmentVariable("HOME");
  if (facts.home.isEmpty())
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
      facts.home = QFile::decodeName(pw->pw_dir);
  facts.writable = [](const QString& folder) {
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
  };
  return facts;
}

DataPlace PrepareDataPlace(const DataPlaceFacts& facts) {
  DataPlace place;
  if (!facts.exeDir.isEmpty() && !IsSystemFolder(facts.exeDir) && facts.writable &&
      facts.writable(facts.exeDir)) {
    place.folder = facts.exeDir;
    return place;
  }
  place.perUser = true;
  QString base;
  if (QDir::isAbsolutePath(facts.xdgDataHome))
    base = facts.xdgDataHome;
  else if (QDir::isAbsolutePath(facts.home))
    base = facts.home + QStringLiteral("/.local/share");
  if (base.isEmpty()) {
    place.note = QStringLiteral("neither XDG_DATA_HOME nor a home folder is set");
    return place;
  }
  place.folder = QDir::cleanPath(base + QStringLiteral("/talvenor"));

  const QString target = place.folder + QLatin1String(kDataFile);
  struct stat st {};
  // Whatever is there is the user's: a database of an earlier run, or something
  // the user put there. Never replaced.
  if (::lstat(QFile::encodeName(target).constData(), &st) == 0) return place;
  const QString delivered = facts.exeDir + QLatin1String(kDataFile);
  if (!IsSqliteFile(delivered)) {
    place.note =
        QStringLiteral("the delivered database %1 is missing or is no database").arg(delivered);
    return place;
  }
  const QString dataDir = place.folder + QStringLiteral("/Data");
  if (!QDir().mkpath(dataDir) || !QFileInfo(dataDir).isDir()) {
    place.note = QStringLiteral("cannot make the folder %1").arg(dataDir);
    return place;
  }
  place.note = CopyWithoutReplacing(delivered, target);
  return place;
}

}  // namespace platform
