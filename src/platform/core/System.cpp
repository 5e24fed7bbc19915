#include "platform/core/System.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleHints>
#include <QUrl>

#include <vector>

#include "platform/core/Errors.h"

namespace platform {
namespace {

const QString kNoProgramForPage = QStringLiteral("没有能打开帮助页的程序，请安装网页浏览器。");

}  // namespace

QString LinuxSystemInfo::ExePath() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return QString();
    if (static_cast<size_t>(n) < buf.size())
      return WithoutDeletedMark(QFile::decodeName(QByteArray(buf.data(), n)));
    buf.resize(buf.size() * 2);
  }
}

QString LinuxSystemInfo::WithoutDeletedMark(const QString& link) {
  static const QLatin1String kMark(" (deleted)");
  if (!link.endsWith(kMark)) return link;
  struct stat st {};
  if (::lstat(QFile::encodeName(link).constData(), &st) == 0) return link;
  return link.chopped(kMark.size());
}

QString LinuxSystemInfo::ExeDir() {
  const QString path = ExePath();
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash <= 0) return slash == 0 ? QStringLiteral("/") : QString();
  return path.left(slash);
}

QSize LinuxSystemInfo::ScreenSize() {
  // The pixels the hook libraries report positions in. Under X (XWayland too)
  // those are the X screen's pixels, Qt's device pixels: its geometry is in
  // scaled units, half the size on a screen scaled by 2. On a Wayland
  // connection Qt's geometry is already the compositor's layout, the pixels
  // the pointer moves by.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const qreal ratio = wayland ? 1.0 : s->devicePixelRatio();
    const QSize logical = s->geometry().size();
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
  }
  return QSize(0, 0);
}

bool LinuxSystemInfo::CursorPos(QPoint& pos) {
  if (!QGuiApplication::primaryScreen()) return false;
  pos = QCursor::pos();
  return true;
}

std::uint32_t LinuxSystemInfo::DoubleClickTime() {
  const int ms = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  return ms > 0 ? static_cast<std::uint32_t>(ms) : 500u;
}

void LinuxSystemInfo::OpenUrl(const QString& url) {
  const QUrl u = QUrl::fromUserInput(url);
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    if (!QDesktopServices::openUrl(u)) throw Error(kNoProgramForPage);
    return;
  }
  // xdg-open tells only by its status that no program took the page, and may
  // run the browser in the foreground: it is waited for off the UI thread's
  // back, and never killed (the browser outlives us).
  auto* run = new QProcess;
  run->setProgram(opener);
  run->setArguments({u.toString(QUrl::FullyEncoded)});
  run->setStandardOutputFile(QProcess::nullDevice());
  run->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(run, &QProcess::finished, [run](int code, QProcess::ExitStatus status) {
    run->deleteLater();
    // 1 to 4 are xdg-open's own failures (no handler, the handler failed);
    // a browser's status after its window closed is not ours to report.
    if (status == QProcess::NormalExit && code >= 1 && code <= 4)
      GetErrorHandler().ShowException(kNoProgramForPage);
  });
  QObject::connect(run, &QProcess::errorOccurred, [run](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    run->deleteLater();
    GetErrorHandler().ShowException(kNoProgramForPage);
  });
  run->start();
}

QStringList LinuxSystemInfo::FontFamilies() {
  return QFontDatabase::families();
}

}  // namespace platform
