#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {

// Facts about the running program and the desktop.
class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // Full path of the executable, as /proc/self/exe names it.
  virtual QString ExePath() = 0;
  // The folder that holds the executable, without a trailing separator.
  virtual QString ExeDir() = 0;
  // The primary screen's size in the pixels of the pointer positions the hook
  // libraries report: the X screen's (unscaled) pixels, or the Wayland
  // compositor's layout pixels.
  virtual QSize ScreenSize() = 0;
  // False when the pointer position cannot be read.
  virtual bool CursorPos(QPoint& pos) = 0;
  virtual std::uint32_t DoubleClickTime() = 0;
  // Opens a web page or file URL in the default browser. When no program can
  // open it the user is told: at once (an Error), or through the error
  // handler once the desktop's opener has said so.
  virtual void OpenUrl(const QString& url) = 0;
  virtual QStringList FontFamilies() = 0;
};

class LinuxSystemInfo : public SystemInfo {
 public:
  // /proc/self/exe of a program whose file was replaced (a package upgrade under
  // the running program) reads "<path> (deleted)": the path without the mark,
  // unless a file of that very name exists.
  static QString WithoutDeletedMark(const QString& link);

  QString ExePath() override;
  QString ExeDir() override;
  QSize ScreenSize() override;
  bool CursorPos(QPoint& pos) override;
  std::uint32_t DoubleClickTime() override;
  void OpenUrl(const QString& url) override;
  QStringList FontFamilies() override;
};

SystemInfo& GetSystem();
void SetSystem(SystemInfo* system);

}  // namespace platform
