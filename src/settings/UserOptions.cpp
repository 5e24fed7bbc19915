#include "settings/UserOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "platform/core/Errors.h"

namespace {

const QString kHoldWhenQuiet = QStringLiteral("Reminders/HoldWhenQuiet");

}  // namespace

TUserOptions::TUserOptions(QString path) : path_(std::move(path)) {}

QString TUserOptions::DefaultPath() {
  // XDG_CONFIG_HOME when set and absolute, else ~/.config.
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/talvenor/options.ini");
}

bool TUserOptions::HoldWhenQuiet() const {
  const QSettings file(path_, QSettings::IniFormat);
  // Anything but a plain "false" keeps the default.
  return file.value(kHoldWhenQuiet).toString() != QLatin1String("false");
}

void TUserOptions::SetHoldWhenQuiet(bool on) {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QSettings file(path_, QSettings::IniFormat);
  file.setValue(kHoldWhenQuiet, on ? QStringLiteral("true") : QStringLiteral("false"));
  file.sync();
  if (file.status() != QSettings::NoError)
    throw platform::Error(QStringLiteral("设置无法保存：") + path_);
}
