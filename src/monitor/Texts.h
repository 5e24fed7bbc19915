#pragma once

#include <QString>

// The user-facing texts that more than one place shows, each named once. They
// live in the lowest layer that knows the program (the counters use the units),
// so every layer above may include them; the platform layer and the widget set
// know nothing of Talvenor and show none of them.
namespace texts {

// The program's name: application title, window caption, the start balloon.
inline const QString kProgramName = QStringLiteral("Talvenor");

// Interval schemes, as the scheme field lists them and the engine compares them.
inline const QString kSmartScheme = QStringLiteral("智能模式");
inline const QString kManualScheme = QStringLiteral("手动设置");

// The title of every balloon but the restart's.
inline const QString kBalloonTitle = QStringLiteral("提示");
// The rest balloon's second line begins so; the minutes and kMinutesEnd follow.
inline const QString kRestFor = QStringLiteral("请您休息：");
inline const QString kNextRestIn = QStringLiteral("离下一次休息还剩：");
inline const QString kMinutesEnd = QStringLiteral("分钟.");

// "离下一次休息还剩：<minutes>分钟." as every announcement of a working phase says it.
inline QString NextRestIn(const QString& minutes) {
  return kNextRestIn + minutes + kMinutesEnd;
}

// The toolbar's and the tray menu's help entry.
inline const QString kHelp = QStringLiteral("帮助");

// Captions the settings button, the settings page and the report share.
inline const QString kBasicSettings = QStringLiteral("基础设置");
inline const QString kKeyClicks = QStringLiteral("键盘点击");
inline const QString kMouseClicks = QStringLiteral("鼠标点击");
inline const QString kWorkTotal = QStringLiteral("累计使用时间");
inline const QString kRestTotal = QStringLiteral("累计休息时间");

// Units after the live figures.
inline const QString kTimesUnit = QStringLiteral(" 次");
inline const QString kMetresUnit = QStringLiteral(" 米");

}  // namespace texts
