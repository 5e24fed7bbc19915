#pragma once

#include <QString>

// Settings that the Setting table has no column for. They live in a small file
// of the user's own (${XDG_CONFIG_HOME:-~/.config}/talvenor/options.ini), so
// that databases of earlier runs and other copies are not affected.
class TUserOptions {
 public:
  explicit TUserOptions(QString path = DefaultPath());

  static QString DefaultPath();
  QString Path() const { return path_; }

  // "全屏或勿扰时推迟提醒"; on when the file does not say otherwise.
  bool HoldWhenQuiet() const;
  // Writes the file at once; throws platform::Error when it cannot be written.
  void SetHoldWhenQuiet(bool on);

 private:
  QString path_;
};
