#include "reminder/RestEngine.h"

#include <QFileInfo>
#include <limits>

#include "monitor/Texts.h"
#include "platform/core/Clock.h"
#include "platform/core/Errors.h"
#include "platform/core/System.h"
#include "platform/quiet/Quiet.h"
#include "platform/sound/Sound.h"

TRestEngine* RestEngine = nullptr;

TRestEngine& TheRestEngine() {
  if (!RestEngine) throw platform::Error(QStringLiteral("计时功能尚未启动。"));
  return *RestEngine;
}

namespace {

std::int32_t Increment(std::int32_t v) {
  return v == std::numeric_limits<std::int32_t>::max() ? v : v + 1;
}

}  // namespace

std::optional<std::int32_t> ParseMinutes(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  std::int32_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    if (value > kMaxIntervalMinutes) return std::nullopt;
  }
  if (negative) value = -value;
  if (value == -1) return std::nullopt;
  return value;
}

TRestEngine::TRestEngine(TRunState& state, IRestHost& host, IRestSettings* settings,
                         platform::QuietSource* quiet)
    : state_(state), host_(host), settings_(settings), quiet_(quiet) {}

void TRestEngine::SetSettings(IRestSettings* settings) {
  settings_ = settings;
}

QString TRestEngine::ArmInterval(const std::optional<QString>& smartMinutes,
                                 QString (IRestSettings::*read)(),
                                 void (IRestSettings::*write)(const QString&),
                                 const QString& fallback) {
  QString minutes;
  if (smartMinutes) {
    minutes = *smartMinutes;
  } else {
    minutes = settings_ ? (settings_->*read)() : QString();
    if (!ParseMinutes(minutes)) {
      minutes = fallback;
      if (settings_) (settings_->*write)(minutes);
    }
  }
  state_.CountdownMs = ParseMinutes(minutes).value_or(0) * 60000;
  return minutes;
}

QString TRestEngine::WorkIntervalMinutes() {
  return ArmInterval(Smart() ? std::optional(QString::number(SmartWorkMinutes())) : std::nullopt,
                     &IRestSettings::edStateText, &IRestSettings::SetEdStateText,
                     QStringLiteral("45"));
}

QString TRestEngine::RestIntervalMinutes() {
  return ArmInterval(Smart() ? std::optional(QStringLiteral("10")) : std::nullopt,
                     &IRestSettings::PickEdit1Text, &IRestSettings::SetPickEdit1Text,
                     QStringLiteral("15"));
}

bool TRestEngine::Smart() const {
  return settings_ && settings_->PickEdit3Text() == texts::kSmartScheme;
}

int TRestEngine::SmartWorkMinutes() {
  static constexpr int kMinutes[] = {40, 45, 50, 55, 60};
  if (!settings_) return 0;
  const QString age = settings_->edOccupationText();
  const QStringList items = settings_->edOccupationItems();
  for (int i = 0; i < items.size(); ++i) {
    if (items[i].compare(age, Qt::CaseInsensitive) == 0)
      return i < static_cast<int>(std::size(kMinutes)) ? kMinutes[i] : 0;
  }
  return 0;
}

void TRestEngine::PlayReminderSound() {
  const QString chosen = settings_ ? settings_->ButtonEdit1Text() : QString();
  if (!chosen.isEmpty() && QFileInfo(chosen).isFile()) {
    platform::GetSound().Play(chosen);
    return;
  }
  const QString fallback = platform::GetSystem().ExeDir() + QStringLiteral("/res/enter.wav");
  if (QFileInfo(fallback).isFile()) platform::GetSound().Play(fallback);
}

void TRestEngine::StartRestAnimation() {
  host_.SetIconList(true);
  host_.SetCycleIcons(true);
}

void TRestEngine::StopRestAnimation() {
  host_.SetIconList(false);
  // A failed load throws: cycling then stays on, as the caller's guard reports.
  host_.LoadIconFromFile(platform::GetSystem().ExeDir() + QStringLiteral("/Eyes 2.ico"));
  host_.SetCycleIcons(false);
}

void TRestEngine::TimerHintTimer() {
  if (state_.IsWorking)
    state_.WorkSeconds = Increment(state_.WorkSeconds);
  else
    state_.RestSeconds = Increment(state_.RestSeconds);

  if (pause_.on) {
    if (!PauseOver()) {
      ShowLabels();
      return;
    }
    pause_.on = false;
    N2Click();
  } else if (state_.CountdownMs <= 0 && state_.IsWorking && HoldRest()) {
    ShowLabels();
    return;
  }

  if (state_.CountdownMs <= 0) {
    if (state_.IsWorking) {
      if (settings_ && settings_->CheckEdit4Checked()) StartRestAnimation();
      const QString minutes = RestIntervalMinutes();
      if (settings_ && settings_->CheckEdit6Checked())
        host_.ShowBalloon(texts::kBalloonTitle,
                          settings_->Memo1Text() + QLatin1Char('\r') + texts::kRestFor + minutes +
                              texts::kMinutesEnd,
                          kBalloonInfo, kBalloonSeconds);
      if (settings_ && settings_->CheckEdit5Checked()) PlayReminderSound();
      state_.IsWorking = false;
    } else {
      const QString minutes = WorkIntervalMinutes();
      host_.ShowBalloon(texts::kBalloonTitle,
                        QStringLiteral("开始新的计时.\r") + texts::NextRestIn(minutes),
                        kBalloonInfo, kBalloonSeconds);
      state_.IsWorking = true;
      if (settings_ && settings_->CheckEdit4Checked()) StopRestAnimation();
    }
  }

  // Every armed countdown is at least -35791 minutes, so this cannot overflow.
  state_.CountdownMs -= 1000;
  ShowLabels();
}

void TRestEngine::ShowLabels() {
  if (host_.MainWindowShowing() && settings_) {
    settings_->SetLabel1(CountdownText(state_.CountdownMs));
    settings_->SetLabel20(FormatHms(state_.WorkSeconds));
    settings_->SetLabel22(FormatHms(state_.RestSeconds));
  }
}

bool TRestEngine::HoldRest() {
  const std::uint32_t now = platform::GetTickCount();
  if (!quiet_ || !settings_ || !settings_->CheckEdit8Checked()) {
    quietWait_.on = false;
    return false;
  }
  if (!quietWait_.on) {
    if (!quiet_->Quiet()) return false;
    quietWait_ = {true, now, now};
    return true;
  }
  // Tick counts wrap: differences are taken modulo 2^32.
  if (static_cast<std::uint32_t>(now - quietWait_.startTick) >= kQuietLimitMs) {
    quietWait_.on = false;
    return false;
  }
  if (static_cast<std::uint32_t>(now - quietWait_.checkTick) >= kQuietCheckMs) {
    quietWait_.checkTick = now;
    if (!quiet_->Quiet()) {
      quietWait_.on = false;
      return false;
    }
  }
  return true;
}

void TRestEngine::Pause(TPauseLength length) {
  pause_ = {true, length, platform::GetTickCount(), platform::GetClock().Now().date()};
  quietWait_.on = false;
  // Nothing of a rest may go on showing: the animation stops now.
  StopRestAnimation();
}

void TRestEngine::Resume() {
  if (!pause_.on) return;
  pause_.on = false;
  N2Click();
}

namespace {

std::uint32_t PauseMs(TPauseLength length) {
  switch (length) {
    case TPauseLength::Minutes30:
      return 30 * 60000;
    case TPauseLength::Minutes60:
      return 60 * 60000;
    case TPauseLength::Minutes120:
      return 120 * 60000;
    case TPauseLength::UntilTomorrow:
      break;
  }
  return TRestEngine::kTomorrowLimitMs;
}

}  // namespace

bool TRestEngine::PauseOver() {
  // Elapsed time from the monotonic tick count, so that a change of the wall
  // clock neither ends a timed pause early nor holds it longer.
  const std::uint32_t elapsed = platform::GetTickCount() - pause_.startTick;
  if (elapsed >= PauseMs(pause_.length)) return true;
  return pause_.length == TPauseLength::UntilTomorrow &&
         platform::GetClock().Now().date() > pause_.date;
}

QString TRestEngine::HintText() {
  if (!pause_.on) return TrayHintText(state_.CountdownMs);
  static const QString kPaused = QStringLiteral("提醒已暂停至");
  if (pause_.length == TPauseLength::UntilTomorrow) return kPaused + QStringLiteral("明天");
  const QDateTime now = platform::GetClock().Now();
  const std::uint32_t elapsed = platform::GetTickCount() - pause_.startTick;
  const std::uint32_t total = PauseMs(pause_.length);
  // The end as the wall clock shows it now, to the nearest minute.
  const qint64 left = elapsed >= total ? 0 : total - elapsed;
  QDateTime end = now.addMSecs(left + 30000);
  end.setTime(QTime(end.time().hour(), end.time().minute()));
  const QString at = end.time().toString(QStringLiteral("HH:mm"));
  return kPaused + (end.date() > now.date() ? QStringLiteral("明天 ") + at : at);
}

void TRestEngine::N2Click() {
  const QString minutes = WorkIntervalMinutes();
  host_.ShowBalloon(QStringLiteral("已经开始从新计时"), texts::NextRestIn(minutes), kBalloonInfo,
                    kBalloonSeconds);
  state_.IsWorking = true;
  StopRestAnimation();
}

void TRestEngine::StartFirstWorkingPhase() {
  const QString minutes = WorkIntervalMinutes();
  host_.ShowBalloon(
      texts::kBalloonTitle,
      texts::kProgramName + QStringLiteral("正在运行.\r") + texts::NextRestIn(minutes),
      kBalloonInfo, kBalloonSeconds);
}

void TRestEngine::IdleCheck() {
  if (Smart() && state_.KeyCount == state_.CheckKeyCount &&
      state_.ClickCount == state_.CheckClickCount &&
      state_.MouseDistance == state_.CheckMouseDistance) {
    // Renewed at every quiet check, so the give-back on the next input is at
    // most one check period, however long the spell lasted.
    state_.IdlePending = true;
    state_.IdleSinceTick = platform::GetTickCount();
  }
  state_.CheckKeyCount = state_.KeyCount;
  state_.CheckClickCount = state_.ClickCount;
  state_.CheckMouseDistance = state_.MouseDistance;
}

QString TRestEngine::FormatHms(std::int64_t seconds) {
  const std::int64_t minutesTotal = seconds / 60;
  return QString::number(minutesTotal / 60) + QStringLiteral(" 时 ") +
         QString::number(minutesTotal % 60) + QStringLiteral(" 分 ") +
         QString::number(seconds % 60) + QStringLiteral(" 秒");
}

QString TRestEngine::CountdownText(std::int32_t countdownMs) {
  return QString::number(countdownMs / 60000) + QStringLiteral("分") +
         QString::number((countdownMs % 60000) / 1000) + QStringLiteral("秒");
}

std::int32_t TRestEngine::HintMinutes(std::int32_t countdownMs) {
  std::int32_t whole = countdownMs / 60000;
  const std::int32_t rest = countdownMs % 60000;  // sign of countdownMs
  const std::int32_t twice = rest < 0 ? -2 * rest : 2 * rest;
  const std::int32_t away = countdownMs < 0 ? -1 : 1;
  if (twice > 60000 || (twice == 60000 && whole % 2 != 0)) whole += away;
  return whole;
}

QString TRestEngine::TrayHintText(std::int32_t countdownMs) {
  return QStringLiteral("离休息还剩：") + QString::number(HintMinutes(countdownMs)) +
         QStringLiteral(" 分钟；");
}
