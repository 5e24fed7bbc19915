#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "monitor/RunState.h"

namespace platform {
class QuietSource;
}

// The longest interval whose milliseconds fit the signed 32-bit countdown.
constexpr std::int32_t kMaxIntervalMinutes = 35791;

// Minutes as an interval field holds them: an optional sign and decimal digits,
// nothing else (no blanks, no fraction). -1 and anything beyond
// kMaxIntervalMinutes either way are no minutes.
std::optional<std::int32_t> ParseMinutes(const QString& text);

// The settings page's controls as the rest engine sees them. Read at the moment
// of use, never copied. Implemented by the settings page.
class IRestSettings {
 public:
  virtual ~IRestSettings() = default;

  // Interval scheme: "智能模式" selects the smart scheme.
  virtual QString PickEdit3Text() = 0;
  // Age group and the items of its list.
  virtual QString edOccupationText() = 0;
  virtual QStringList edOccupationItems() = 0;
  // Working minutes of the manual scheme; the engine may put "45" back.
  virtual QString edStateText() = 0;
  virtual void SetEdStateText(const QString& text) = 0;
  // Rest minutes of the manual scheme; the engine may put "15" back.
  virtual QString PickEdit1Text() = 0;
  virtual void SetPickEdit1Text(const QString& text) = 0;
  // Reminder switches: tray animation, sound, balloon.
  virtual bool CheckEdit4Checked() = 0;
  virtual bool CheckEdit5Checked() = 0;
  virtual bool CheckEdit6Checked() = 0;
  // The chosen wave file.
  virtual QString ButtonEdit1Text() = 0;
  // The reminder text, lines joined by CR LF.
  virtual QString Memo1Text() = 0;
  // "全屏或勿扰时推迟提醒": a rest that falls due while the user must not be
  // disturbed waits.
  virtual bool CheckEdit8Checked() = 0;

  // Countdown, working total and rest total labels.
  virtual void SetLabel1(const QString& text) = 0;
  virtual void SetLabel20(const QString& text) = 0;
  virtual void SetLabel22(const QString& text) = 0;
};

// What the engine needs of the main window and its tray icon. Implemented by the
// main window.
class IRestHost {
 public:
  virtual ~IRestHost() = default;

  // True while the main window is on screen (not hidden in the tray).
  virtual bool MainWindowShowing() = 0;
  // The tray icon's balloon; kind 1 is the info icon.
  virtual void ShowBalloon(const QString& title, const QString& text, int kind,
                           std::uint8_t seconds) = 0;
  // true: the tray icon's IconList := ImageList2; false: IconList := none.
  virtual void SetIconList(bool imageList2) = 0;
  virtual void SetCycleIcons(bool on) = 0;
  // Loads the tray icon's Icon from a file; throws platform::Error when the file
  // cannot be loaded.
  virtual void LoadIconFromFile(const QString& path) = 0;
};

// How long the tray menu's "暂停提醒" holds the reminders back.
enum class TPauseLength { Minutes30, Minutes60, Minutes120, UntilTomorrow };

// The one-second work/rest countdown with its reminders, the interval policy,
// the restart of timing and the idle check. Keeps no state beyond the run state.
class TRestEngine {
 public:
  static constexpr int kBalloonInfo = 1;
  static constexpr std::uint8_t kBalloonSeconds = 10;
  // A rest held back while the user must not be disturbed comes at the latest
  // this long after it fell due; while it waits, the quiet is asked again at
  // this interval.
  static constexpr std::uint32_t kQuietLimitMs = 30 * 60000;
  static constexpr std::uint32_t kQuietCheckMs = 5000;
  // "直到明天" ends at the next calendar day, and after this long at the
  // latest (a clock set back a day would otherwise hold it for two).
  static constexpr std::uint32_t kTomorrowLimitMs = 24 * 3600000;

  // settings may be nullptr: every text reads as empty, every box as clear.
  // quiet may be nullptr: the user is never taken to be busy.
  TRestEngine(TRunState& state, IRestHost& host, IRestSettings* settings,
              platform::QuietSource* quiet = nullptr);

  void SetSettings(IRestSettings* settings);
  IRestSettings* Settings() const { return settings_; }
  IRestHost& Host() const { return host_; }

  // One tick of TimerHint. Errors (an icon that cannot be loaded) leave it.
  void TimerHintTimer();
  // Arm CountdownMs with the phase length; give the minutes text as used.
  QString WorkIntervalMinutes();
  QString RestIntervalMinutes();
  // Working minutes of the smart scheme for the current age group; 0 if unknown.
  int SmartWorkMinutes();
  void PlayReminderSound();
  void StartRestAnimation();
  void StopRestAnimation();
  // The tray menu's restart of timing.
  void N2Click();
  // The five-second idle check, run after each save.
  void IdleCheck();
  // First-show step: arm the first working phase and announce the running program.
  void StartFirstWorkingPhase();

  // Holds reminders back: no rest falls due, the countdown stands still and a
  // rest's animation stops; the totals and the counting go on. A new pause
  // replaces the one running.
  void Pause(TPauseLength length);
  // Ends a pause now: timing restarts as N2Click does. Nothing while not paused.
  void Resume();
  bool Paused() const { return pause_.on; }
  // True while a rest that fell due waits for the user's quiet to end.
  bool WaitingForQuiet() const { return quietWait_.on; }
  // The tray tooltip: the countdown's, or while paused "提醒已暂停至 15:30".
  QString HintText();

  // "1 时 2 分 5 秒"; also for sums beyond the engine's 32-bit totals.
  static QString FormatHms(std::int64_t seconds);
  // The countdown label: "44分59秒", "0分-1秒".
  static QString CountdownText(std::int32_t countdownMs);
  // The tray tooltip: "离休息还剩：45 分钟；" (minutes rounded half to even).
  static QString TrayHintText(std::int32_t countdownMs);
  // Minutes the tooltip shows for a countdown.
  static std::int32_t HintMinutes(std::int32_t countdownMs);

 private:
  // Arms CountdownMs for a phase: the smart scheme's minutes, else the manual
  // field's text when it holds minutes, else the default, which is also put
  // into the field.
  QString ArmInterval(const std::optional<QString>& smartMinutes, QString (IRestSettings::*read)(),
                      void (IRestSettings::*write)(const QString&), const QString& fallback);
  // The scheme field says "智能模式".
  bool Smart() const;
  // A pause whose time is up; its end restarts timing.
  bool PauseOver();
  // A rest that falls due now waits: the user must not be disturbed, the box
  // is ticked and the wait has not reached its limit.
  bool HoldRest();
  void ShowLabels();

  TRunState& state_;
  IRestHost& host_;
  IRestSettings* settings_;
  platform::QuietSource* quiet_;
  struct {
    bool on = false;
    TPauseLength length = TPauseLength::Minutes30;
    std::uint32_t startTick = 0;
    QDate date;  // the day "直到明天" began on
  } pause_;
  struct {
    bool on = false;
    std::uint32_t startTick = 0;
    std::uint32_t checkTick = 0;
  } quietWait_;
};

// The program's engine, made and wired by the program entry.
extern TRestEngine* RestEngine;
// The program's engine; throws platform::Error while there is none.
TRestEngine& TheRestEngine();
