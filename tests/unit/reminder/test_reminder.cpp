// The rest cycle engine, driven tick by tick with a fake clock, a fake view of
// the settings page and a fake tray host.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "platform/quiet/Quiet.h"
#include "reminder/RestEngine.h"
#include "support/Fakes.h"
#include "unit/sound/FakeSound.h"

namespace {

const QString kSmart = QStringLiteral("智能模式");
const QString kManual = QStringLiteral("手动设置");

class FakeSettings : public IRestSettings {
 public:
  QString scheme = kManual;
  QString age;
  QStringList ageItems{QStringLiteral("儿童"), QStringLiteral("少年"), QStringLiteral("青年"),
                       QStringLiteral("中年"), QStringLiteral("老年")};
  QString work = QStringLiteral("45");
  QString rest = QStringLiteral("15");
  bool animation = false;
  bool sound = false;
  bool balloon = false;
  QString soundFile;
  QString memo;
  QString label1 = QStringLiteral("0.00");
  QString label20 = QStringLiteral("0 分");
  QString label22 = QStringLiteral("0 分");
  QStringList workPutBack;
  QStringList restPutBack;

  QString PickEdit3Text() override { return scheme; }
  QString edOccupationText() override { return age; }
  QStringList edOccupationItems() override { return ageItems; }
  QString edStateText() override { return work; }
  void SetEdStateText(const QString& t) override {
    work = t;
    workPutBack << t;
  }
  QString PickEdit1Text() override { return rest; }
  void SetPickEdit1Text(const QString& t) override {
    rest = t;
    restPutBack << t;
  }
  bool CheckEdit4Checked() override { return animation; }
  bool CheckEdit5Checked() override { return sound; }
  bool CheckEdit6Checked() override { return balloon; }
  QString ButtonEdit1Text() override { return soundFile; }
  QString Memo1Text() override { return memo; }
  bool holdWhenQuiet = true;
  bool CheckEdit8Checked() override { return holdWhenQuiet; }
  void SetLabel1(const QString& t) override { label1 = t; }
  void SetLabel20(const QString& t) override { label20 = t; }
  void SetLabel22(const QString& t) override { label22 = t; }
};

struct Balloon {
  QString title;
  QString text;
  int kind;
  int seconds;
};

class FakeHost : public IRestHost {
 public:
  explicit FakeHost(QStringList& log) : log_(log) {}
  bool showing = true;
  bool failLoad = false;
  bool iconList = false;
  bool cycling = false;
  std::vector<Balloon> balloons;
  QStringList loads;

  bool MainWindowShowing() override { return showing; }
  void ShowBalloon(const QString& title, const QString& text, int kind,
                   std::uint8_t seconds) override {
    balloons.push_back({title, text, kind, seconds});
    log_ << QStringLiteral("balloon ") + title;
  }
  void SetIconList(bool on) override {
    iconList = on;
    log_ << (on ? QStringLiteral("frames") : QStringLiteral("no frames"));
  }
  void SetCycleIcons(bool on) override {
    cycling = on;
    log_ << (on ? QStringLiteral("cycle on") : QStringLiteral("cycle off"));
  }
  void LoadIconFromFile(const QString& path) override {
    log_ << QStringLiteral("load ") + path;
    if (failLoad) throw platform::Error(QStringLiteral("Cannot open file \"") + path + '"');
    loads << path;
  }

 private:
  QStringList& log_;
};

// The user's quiet as a test sets it; counts the questions.
class FakeQuiet : public platform::QuietSource {
 public:
  bool quiet = false;
  int asked = 0;
  bool Quiet() override {
    ++asked;
    return quiet;
  }
};

class Engine : public ::testing::Test {
 protected:
  Engine() {
    sound.onPlay = [this](const QString& f) { log << QStringLiteral("play ") + f; };
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) engine.TimerHintTimer();
  }
  // Ticks as the real timer does: one a second of the clock.
  void Seconds(int n) {
    for (int i = 0; i < n; ++i) {
      core.clock.Advance(1000);
      engine.TimerHintTimer();
    }
  }
  // Runs ticks until the phase changes; gives the number of ticks it took.
  int TicksUntilPhaseChange(int limit = 100000) {
    const bool was = state.IsWorking;
    for (int i = 1; i <= limit; ++i) {
      engine.TimerHintTimer();
      if (state.IsWorking != was) return i;
    }
    return -1;
  }
  const Balloon& LastBalloon() const { return host.balloons.back(); }

  fakes::CoreFakes core;
  fakes::FakeSound sound;
  QStringList log;
  TRunState state;
  FakeSettings settings;
  FakeHost host{log};
  FakeQuiet quiet;
  TRestEngine engine{state, host, &settings, &quiet};
};

// ---------------------------------------------------------------- the cycle

TEST_F(Engine, ManualCycleCountsAndSwitchesOnTheRightTicks) {
  settings.balloon = true;
  settings.memo = QStringLiteral("眼睛累了\r\n站起来走走");
  EXPECT_EQ(engine.WorkIntervalMinutes(), QStringLiteral("45"));

  Ticks(1);
  EXPECT_EQ(settings.label1, QStringLiteral("44分59秒"));
  EXPECT_EQ(settings.label20, QStringLiteral("0 时 0 分 1 秒"));
  EXPECT_EQ(settings.label22, QStringLiteral("0 时 0 分 0 秒"));

  EXPECT_EQ(TicksUntilPhaseChange(), 2700);  // the 2701st tick
  ASSERT_EQ(host.balloons.size(), 1u);
  EXPECT_EQ(LastBalloon().title, QStringLiteral("提示"));
  EXPECT_EQ(LastBalloon().text, QStringLiteral("眼睛累了\r\n站起来走走\r请您休息：15分钟."));
  EXPECT_EQ(LastBalloon().kind, 1);
  EXPECT_EQ(LastBalloon().seconds, 10);
  EXPECT_EQ(settings.label20, QStringLiteral("0 时 45 分 1 秒"));
  EXPECT_EQ(settings.label22, QStringLiteral("0 时 0 分 0 秒"));
  EXPECT_EQ(settings.label1, QStringLiteral("14分59秒"));

  Ticks(1);
  EXPECT_EQ(settings.label20, QStringLiteral("0 时 45 分 1 秒"));
  EXPECT_EQ(settings.label22, QStringLiteral("0 时 0 分 1 秒"));

  EXPECT_EQ(TicksUntilPhaseChange(), 899);  // the rest ends on its 901st tick
  ASSERT_EQ(host.balloons.size(), 2u);
  EXPECT_EQ(LastBalloon().text, QStringLiteral("开始新的计时.\r离下一次休息还剩：45分钟."));
  EXPECT_EQ(LastBalloon().kind, 1);
  EXPECT_EQ(LastBalloon().seconds, 10);
  EXPECT_EQ(state.WorkSeconds, 2701);
  EXPECT_EQ(state.RestSeconds, 900);
  EXPECT_EQ(state.CountdownMs, 45 * 60000 - 1000);
  EXPECT_EQ(settings.label1, QStringLiteral("44分59秒"));
  EXPECT_EQ(settings.label22, QStringLiteral("0 时 15 分 0 秒"));
}

TEST_F(Engine, RemindersComeInOrderUnderTheirSwitches) {
  struct Case {
    bool animation, balloon, sound;
    QStringList atRestStart;
    QStringList atRestEnd;
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString wav = dir.filePath(QStringLiteral("bell.wav"));
  QFile(wav).open(QIODevice::WriteOnly);
  const QString idle = QStringLiteral("load /opt/talvenor/Eyes 2.ico");
  const QString rest = QStringLiteral("balloon 提示");
  const std::vector<Case> cases = {
      {true,
       true,
       true,
       {"frames", "cycle on", rest, "play " + wav},
       {rest, "no frames", idle, "cycle off"}},
      {false, false, false, {}, {rest}},
      {true, false, false, {"frames", "cycle on"}, {rest, "no frames", idle, "cycle off"}},
      {false, true, false, {rest}, {rest}},
      {false, false, true, {"play " + wav}, {rest}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.animation << c.balloon << c.sound);
    settings.animation = c.animation;
    settings.balloon = c.balloon;
    settings.sound = c.sound;
    settings.soundFile = wav;
    settings.work = QStringLiteral("1");
    settings.rest = QStringLiteral("2");
    state = TRunState();
    engine.WorkIntervalMinutes();
    log.clear();
    EXPECT_EQ(TicksUntilPhaseChange(), 61);
    EXPECT_EQ(log, c.atRestStart);
    // The rest has its configured length whatever the switches say.
    EXPECT_EQ(state.CountdownMs, 2 * 60000 - 1000);
    log.clear();
    EXPECT_EQ(TicksUntilPhaseChange(), 120);
    EXPECT_EQ(log, c.atRestEnd);
    EXPECT_EQ(LastBalloon().text, QStringLiteral("开始新的计时.\r离下一次休息还剩：1分钟."));
  }
}

TEST_F(Engine, RestOfZeroMinutesShowsMinusOneSecondAndEndsNextTick) {
  settings.work = QStringLiteral("1");
  settings.rest = QStringLiteral("0");
  engine.WorkIntervalMinutes();
  EXPECT_EQ(TicksUntilPhaseChange(), 61);
  EXPECT_EQ(state.CountdownMs, -1000);
  EXPECT_EQ(settings.label1, QStringLiteral("0分-1秒"));
  EXPECT_TRUE(settings.restPutBack.isEmpty());
  Ticks(1);
  EXPECT_TRUE(state.IsWorking);
  EXPECT_EQ(state.RestSeconds, 1);
  EXPECT_EQ(LastBalloon().text, QStringLiteral("开始新的计时.\r离下一次休息还剩：1分钟."));
}

TEST_F(Engine, UnknownAgeEndsEveryWorkingPhaseOneTickAfterItStarts) {
  settings.scheme = kSmart;
  settings.age = QStringLiteral("学生");
  settings.balloon = true;
  EXPECT_EQ(engine.WorkIntervalMinutes(), QStringLiteral("0"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(TicksUntilPhaseChange(), 1);
    EXPECT_FALSE(state.IsWorking);
    EXPECT_EQ(LastBalloon().text, QStringLiteral("\r请您休息：10分钟."));
    EXPECT_EQ(TicksUntilPhaseChange(), 600);
    EXPECT_EQ(LastBalloon().text, QStringLiteral("开始新的计时.\r离下一次休息还剩：0分钟."));
  }
}

TEST_F(Engine, HiddenWindowFreezesTheLabelsUntilTheNextTickAfterShowing) {
  engine.WorkIntervalMinutes();
  Ticks(1);
  host.showing = false;
  Ticks(10);
  EXPECT_EQ(settings.label1, QStringLiteral("44分59秒"));
  EXPECT_EQ(settings.label20, QStringLiteral("0 时 0 分 1 秒"));
  EXPECT_EQ(state.WorkSeconds, 11);
  host.showing = true;
  Ticks(1);
  EXPECT_EQ(settings.label1, QStringLiteral("44分48秒"));
  EXPECT_EQ(settings.label20, QStringLiteral("0 时 0 分 12 秒"));
}

TEST_F(Engine, TotalsStopAtTheLargest32BitValueInsteadOfWrapping) {
  engine.WorkIntervalMinutes();
  state.WorkSeconds = std::numeric_limits<std::int32_t>::max() - 1;
  Ticks(3);
  EXPECT_EQ(state.WorkSeconds, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(settings.label20, QStringLiteral("596523 时 14 分 7 秒"));
}

TEST_F(Engine, WithoutASettingsPageRunsTheManualFallbackQuietly) {
  TRestEngine bare(state, host, nullptr);
  EXPECT_EQ(bare.WorkIntervalMinutes(), QStringLiteral("45"));
  for (int i = 0; i < 2701; ++i) bare.TimerHintTimer();
  EXPECT_FALSE(state.IsWorking);
  EXPECT_EQ(state.CountdownMs, 15 * 60000 - 1000);
  EXPECT_TRUE(host.balloons.empty());
  EXPECT_TRUE(log.isEmpty());
  bare.PlayReminderSound();  // no file chosen and none beside the fake executable
  EXPECT_TRUE(sound.played.isEmpty());
  for (int i = 0; i < 900; ++i) bare.TimerHintTimer();
  EXPECT_TRUE(state.IsWorking);
  ASSERT_EQ(host.balloons.size(), 1u);
  EXPECT_EQ(LastBalloon().text, QStringLiteral("开始新的计时.\r离下一次休息还剩：45分钟."));
  EXPECT_EQ(settings.label1, QStringLiteral("0.00"));  // nothing to write to

  bare.SetSettings(&settings);
  settings.work = QStringLiteral("20");
  EXPECT_EQ(bare.WorkIntervalMinutes(), QStringLiteral("20"));
  bare.TimerHintTimer();
  EXPECT_EQ(settings.label1, QStringLiteral("19分59秒"));
}

// ---------------------------------------------------------- interval policy

struct IntervalCase {
  bool rest;
  const char* text;
  const char* minutes;
  std::int32_t countdownMs;
  bool putBack;
};

class IntervalPolicy : public Engine, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalPolicy, ManualMinutesOrTheirDefault) {
  const IntervalCase& c = GetParam();
  const QString text = QString::fromUtf8(c.text);
  (c.rest ? settings.rest : settings.work) = text;
  const QString got = c.rest ? engine.RestIntervalMinutes() : engine.WorkIntervalMinutes();
  EXPECT_EQ(got, QString::fromUtf8(c.minutes));
  EXPECT_EQ(state.CountdownMs, c.countdownMs);
  const QStringList& putBack = c.rest ? settings.restPutBack : settings.workPutBack;
  if (c.putBack) {
    EXPECT_EQ(putBack, QStringList{QString::fromUtf8(c.minutes)});
  } else {
    EXPECT_TRUE(putBack.isEmpty());
  }
  EXPECT_TRUE((c.rest ? settings.workPutBack : settings.restPutBack).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, IntervalPolicy,
                         ::testing::Values(IntervalCase{false, "", "45", 2700000, true},
                                           IntervalCase{false, "abc", "45", 2700000, true},
                                           IntervalCase{false, "-1", "45", 2700000, true},
                                           IntervalCase{false, "40000", "45", 2700000, true},
                                           IntervalCase{false, "35792", "45", 2700000, true},
                                           IntervalCase{false, "-35792", "45", 2700000, true},
                                           IntervalCase{false, "99999999999", "45", 2700000, true},
                                           IntervalCase{false, "4 5", "45", 2700000, true},
                                           IntervalCase{false, "045", "045", 2700000, false},
                                           IntervalCase{false, "+30", "+30", 1800000, false},
                                           IntervalCase{false, "35791", "35791", 35791 * 60000,
                                                        false},
                                           IntervalCase{false, "-5", "-5", -300000, false},
                                           IntervalCase{true, "", "15", 900000, true},
                                           IntervalCase{true, "abc", "15", 900000, true},
                                           IntervalCase{true, "-1", "15", 900000, true},
                                           IntervalCase{true, "40000", "15", 900000, true},
                                           IntervalCase{true, "0", "0", 0, false},
                                           IntervalCase{true, "007", "007", 420000, false}));

struct SmartCase {
  const char* scheme;
  const char* age;
  const char* work;
  std::int32_t workMs;
  const char* rest;
  std::int32_t restMs;
};

class SmartScheme : public Engine, public ::testing::WithParamInterface<SmartCase> {};

TEST_P(SmartScheme, AgeGivesTheWorkingMinutesWhateverTheMinuteFieldsSay) {
  const SmartCase& c = GetParam();
  settings.scheme = QString::fromUtf8(c.scheme);
  settings.age = QString::fromUtf8(c.age);
  settings.work = QStringLiteral("abc");
  settings.rest = QStringLiteral("30");
  EXPECT_EQ(engine.WorkIntervalMinutes(), QString::fromUtf8(c.work));
  EXPECT_EQ(state.CountdownMs, c.workMs);
  EXPECT_EQ(engine.RestIntervalMinutes(), QString::fromUtf8(c.rest));
  EXPECT_EQ(state.CountdownMs, c.restMs);
}

INSTANTIATE_TEST_SUITE_P(
    Ages, SmartScheme,
    ::testing::Values(SmartCase{"智能模式", "儿童", "40", 2400000, "10", 600000},
                      SmartCase{"智能模式", "少年", "45", 2700000, "10", 600000},
                      SmartCase{"智能模式", "青年", "50", 3000000, "10", 600000},
                      SmartCase{"智能模式", "中年", "55", 3300000, "10", 600000},
                      SmartCase{"智能模式", "老年", "60", 3600000, "10", 600000},
                      SmartCase{"智能模式", "", "0", 0, "10", 600000},
                      SmartCase{"智能模式", "学生", "0", 0, "10", 600000},
                      // Only the exact scheme text is smart; the manual fields rule.
                      SmartCase{"智能模式 ", "儿童", "45", 2700000, "30", 1800000},
                      SmartCase{"", "儿童", "45", 2700000, "30", 1800000}));

TEST_F(Engine, AgeLookupIgnoresLetterCaseAndTakesTheFirstMatch) {
  settings.scheme = kSmart;
  settings.ageItems = {QStringLiteral("teen"), QStringLiteral("Child"), QStringLiteral("child"),
                       QStringLiteral("a"),    QStringLiteral("b"),     QStringLiteral("c")};
  const std::vector<std::pair<const char*, int>> cases = {
      {"TEEN", 40}, {"child", 45}, {"b", 60}, {"c", 0}, {"teens", 0}};
  for (const auto& [age, minutes] : cases) {
    settings.age = QString::fromLatin1(age);
    EXPECT_EQ(engine.SmartWorkMinutes(), minutes) << age;
  }
}

// ------------------------------------------------------ restart and the icon

TEST_F(Engine, RestartDuringARestStartsAFullWorkingIntervalAndStopsTheAnimation) {
  settings.animation = true;
  settings.work = QStringLiteral("30");
  engine.WorkIntervalMinutes();
  TicksUntilPhaseChange();
  ASSERT_TRUE(host.cycling);
  Ticks(100);
  settings.animation = false;  // the restart stops it all the same
  const std::int32_t work = state.WorkSeconds, rest = state.RestSeconds;
  log.clear();
  engine.N2Click();
  EXPECT_TRUE(state.IsWorking);
  EXPECT_EQ(state.CountdownMs, 30 * 60000);
  EXPECT_EQ(LastBalloon().title, QStringLiteral("已经开始从新计时"));
  EXPECT_EQ(LastBalloon().text, QStringLiteral("离下一次休息还剩：30分钟."));
  EXPECT_EQ(LastBalloon().kind, 1);
  EXPECT_EQ(LastBalloon().seconds, 10);
  EXPECT_EQ(log, (QStringList{"balloon 已经开始从新计时", "no frames",
                              "load /opt/talvenor/Eyes 2.ico", "cycle off"}));
  EXPECT_FALSE(host.cycling);
  EXPECT_EQ(state.WorkSeconds, work);
  EXPECT_EQ(state.RestSeconds, rest);
  Ticks(1);
  EXPECT_EQ(settings.label1, QStringLiteral("29分59秒"));
}

TEST_F(Engine, SwitchingTheAnimationOffDuringARestLeavesItRunning) {
  settings.animation = true;
  settings.work = QStringLiteral("1");
  settings.rest = QStringLiteral("1");
  engine.WorkIntervalMinutes();
  TicksUntilPhaseChange();
  ASSERT_TRUE(host.cycling);
  settings.animation = false;
  TicksUntilPhaseChange();
  EXPECT_TRUE(state.IsWorking);
  EXPECT_TRUE(host.cycling);
  EXPECT_TRUE(host.loads.isEmpty());
  // A later rest end with the switch on stops it.
  TicksUntilPhaseChange();
  settings.animation = true;
  TicksUntilPhaseChange();
  EXPECT_FALSE(host.cycling);
  EXPECT_EQ(host.loads, QStringList{"/opt/talvenor/Eyes 2.ico"});
}

TEST_F(Engine, AnIconThatCannotBeLoadedAbandonsTheRestOfTheTick) {
  settings.animation = true;
  settings.work = QStringLiteral("1");
  settings.rest = QStringLiteral("1");
  engine.WorkIntervalMinutes();
  TicksUntilPhaseChange();
  Ticks(59);
  ASSERT_EQ(settings.label1, QStringLiteral("0分0秒"));
  host.failLoad = true;
  // The tick runs under the guard the timer's handler runs under.
  EXPECT_FALSE(platform::Guard([&] { engine.TimerHintTimer(); }));
  ASSERT_EQ(core.errors.shown.size(), 1);
  EXPECT_EQ(core.errors.shown[0], QStringLiteral("Cannot open file \"/opt/talvenor/Eyes 2.ico\""));
  EXPECT_TRUE(state.IsWorking);
  EXPECT_EQ(state.CountdownMs, 60000);                   // armed, not decreased
  EXPECT_EQ(settings.label1, QStringLiteral("0分0秒"));  // not refreshed
  EXPECT_TRUE(host.cycling);                             // not switched off
  EXPECT_FALSE(host.iconList);                           // the frames are gone
  EXPECT_EQ(LastBalloon().text, QStringLiteral("开始新的计时.\r离下一次休息还剩：1分钟."));

  // The next tick runs normally.
  EXPECT_TRUE(platform::Guard([&] { engine.TimerHintTimer(); }));
  EXPECT_EQ(state.CountdownMs, 59000);
  EXPECT_EQ(settings.label1, QStringLiteral("0分59秒"));

  // The restart reports it too, after its balloon and the phase are set.
  state.IsWorking = false;
  EXPECT_FALSE(platform::Guard([&] { engine.N2Click(); }));
  EXPECT_EQ(core.errors.shown.size(), 2);
  EXPECT_TRUE(state.IsWorking);
  EXPECT_EQ(LastBalloon().title, QStringLiteral("已经开始从新计时"));
  EXPECT_TRUE(host.cycling);
}

TEST_F(Engine, FirstWorkingPhaseIsArmedAndAnnounced) {
  settings.work = QStringLiteral("50");
  engine.StartFirstWorkingPhase();
  EXPECT_EQ(state.CountdownMs, 50 * 60000);
  ASSERT_EQ(host.balloons.size(), 1u);
  EXPECT_EQ(LastBalloon().title, QStringLiteral("提示"));
  EXPECT_EQ(LastBalloon().text, QStringLiteral("Talvenor正在运行.\r离下一次休息还剩：50分钟."));
  EXPECT_EQ(LastBalloon().kind, 1);
  EXPECT_EQ(LastBalloon().seconds, 10);
  Ticks(1);
  EXPECT_EQ(settings.label1, QStringLiteral("49分59秒"));
}

// ------------------------------------------------------------------- sound

TEST_F(Engine, ReminderSoundPlaysTheChosenFileElseTheDefaultElseNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  core.system.exePath = dir.filePath(QStringLiteral("talvenor"));
  const QString chosen = dir.filePath(QStringLiteral("my bell.wav"));
  const QString fallback = dir.filePath(QStringLiteral("res/enter.wav"));
  QFile(chosen).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.wav")));
  struct Case {
    QString soundFile;
    bool defaultThere;
    QString played;  // empty: nothing
  };
  const std::vector<Case> cases = {
      {chosen, true, chosen},
      {chosen, false, chosen},
      {dir.filePath(QStringLiteral("gone.wav")), true, fallback},
      {QString(), true, fallback},
      {dir.filePath(QStringLiteral("folder.wav")), true, fallback},
      {QString(), false, QString()},
      {dir.filePath(QStringLiteral("gone.wav")), false, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soundFile.toStdString() + (c.defaultThere ? " +default" : " -default"));
    QDir(dir.path()).mkpath(QStringLiteral("res"));
    if (c.defaultThere)
      QFile(fallback).open(QIODevice::WriteOnly);
    else
      QFile::remove(fallback);
    settings.soundFile = c.soundFile;
    sound.played.clear();
    engine.PlayReminderSound();
    EXPECT_EQ(sound.played, c.played.isEmpty() ? QStringList() : QStringList{c.played});
  }
}

// --------------------------------------------------------------- idle pause

// The counters' give-back, as the key and mouse handlers apply it.
void InputArrives(TRunState& s) {
  s.KeyCount += 1;
  if (s.IdlePending) {
    s.CountdownMs += static_cast<std::int32_t>(platform::GetTickCount() - s.IdleSinceTick);
    s.IdlePending = false;
  }
}

TEST_F(Engine, LongIdleSpellGivesBackLessThanOneCheckPeriod) {
  struct Case {
    QString scheme;
    std::int32_t givenBack;
  };
  for (const Case& c : {Case{kSmart, 3000}, Case{kManual, 0}}) {
    SCOPED_TRACE(c.scheme.toStdString());
    settings.scheme = c.scheme;
    state = TRunState();
    state.CountdownMs = 600000;
    state.KeyCount = 7;
    state.ClickCount = 3;
    state.MouseDistance = 123.25;
    engine.IdleCheck();  // takes the totals in
    EXPECT_FALSE(state.IdlePending);
    EXPECT_EQ(state.CheckKeyCount, 7);
    EXPECT_EQ(state.CheckClickCount, 3);
    EXPECT_EQ(state.CheckMouseDistance, 123.25);
    for (int i = 0; i < 20 * 60 / 5; ++i) {  // twenty quiet minutes
      core.clock.Advance(5000);
      engine.IdleCheck();
    }
    EXPECT_EQ(state.IdlePending, c.scheme == kSmart);
    core.clock.Advance(3000);
    InputArrives(state);
    EXPECT_EQ(state.CountdownMs, 600000 + c.givenBack);
  }
}

TEST_F(Engine, IdleCheckMarksOnlyWhenNoTotalMoved) {
  settings.scheme = kSmart;
  struct Case {
    const char* name;
    void (*move)(TRunState&);
    bool idle;
  };
  const Case cases[] = {
      {"nothing", [](TRunState&) {}, true},
      {"a key", [](TRunState& s) { s.KeyCount += 1; }, false},
      {"a click", [](TRunState& s) { s.ClickCount += 1; }, false},
      {"a tiny move", [](TRunState& s) { s.MouseDistance += 1e-9; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = TRunState();
    state.MouseDistance = 1000.0;
    engine.IdleCheck();
    state.IdlePending = false;
    c.move(state);
    core.clock.Advance(5000);
    engine.IdleCheck();
    EXPECT_EQ(state.IdlePending, c.idle);
    if (c.idle) {
      EXPECT_EQ(state.IdleSinceTick, core.clock.tick);
    }
    EXPECT_EQ(state.CheckKeyCount, state.KeyCount);
    EXPECT_EQ(state.CheckClickCount, state.ClickCount);
    EXPECT_EQ(state.CheckMouseDistance, state.MouseDistance);
  }
}

// --------------------------------------------------------------- formatting

// The one parser of the interval fields, for the engine and the settings page.
// ------------------------------------------------------ pause and quiet times

const QString kRestart = QStringLiteral("已经开始从新计时");

// Each timed pause holds the countdown and every rest reminder back for its
// length, lets the totals run on, and ends with the restart of timing.
TEST_F(Engine, EachTimedPauseHoldsTheCountdownForItsLengthThenRestartsTiming) {
  struct Case {
    TPauseLength length;
    int minutes;
    const char* hint;  // the clock stands at 12:00:00 when the pause begins
  };
  const Case cases[] = {{TPauseLength::Minutes30, 30, "提醒已暂停至12:30"},
                        {TPauseLength::Minutes60, 60, "提醒已暂停至13:00"},
                        {TPauseLength::Minutes120, 120, "提醒已暂停至14:00"}};
  settings.animation = settings.balloon = settings.sound = true;
  settings.work = QStringLiteral("1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    core.clock.now = QDateTime(QDate(2026, 12, 10), QTime(12, 0));
    engine.WorkIntervalMinutes();
    state.IsWorking = true;
    Seconds(20);  // 40 s left: the rest falls due inside every pause
    const std::int32_t left = state.CountdownMs;
    const std::int32_t worked = state.WorkSeconds;
    host.balloons.clear();
    log.clear();
    core.clock.now = QDateTime(QDate(2026, 12, 10), QTime(12, 0));
    engine.Pause(c.length);
    EXPECT_TRUE(engine.Paused());
    EXPECT_EQ(engine.HintText(), QString::fromUtf8(c.hint));
    Seconds(c.minutes * 60 - 1);
    EXPECT_TRUE(engine.Paused());
    EXPECT_EQ(state.CountdownMs, left) << "the countdown stands still";
    EXPECT_TRUE(state.IsWorking);
    EXPECT_EQ(state.WorkSeconds, worked + c.minutes * 60 - 1) << "the totals go on";
    EXPECT_TRUE(host.balloons.empty());
    EXPECT_FALSE(log.contains(QStringLiteral("cycle on")));
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const QString& l) {
      return l.startsWith(QStringLiteral("play"));
    }));
    EXPECT_EQ(engine.HintText(), QString::fromUtf8(c.hint)) << "the end does not move";
    Seconds(1);
    EXPECT_FALSE(engine.Paused());
    ASSERT_EQ(host.balloons.size(), 1u);
    EXPECT_EQ(LastBalloon().title, kRestart);
    EXPECT_EQ(LastBalloon().text, QStringLiteral("离下一次休息还剩：1分钟."));
    EXPECT_EQ(state.CountdownMs, 59000) << "a full working interval, its first second gone";
    EXPECT_EQ(engine.HintText(), TRestEngine::TrayHintText(59000));
    // Timing goes on as usual: the rest comes a minute later.
    EXPECT_EQ(TicksUntilPhaseChange(), 60);
  }
}

TEST_F(Engine, ResumeInTheMiddleRestartsTimingAtOnceAndOnlyOnce) {
  settings.work = QStringLiteral("45");
  engine.WorkIntervalMinutes();
  Seconds(100);
  engine.Pause(TPauseLength::Minutes60);
  Seconds(25 * 60);
  engine.Resume();
  EXPECT_FALSE(engine.Paused());
  ASSERT_EQ(host.balloons.size(), 1u);
  EXPECT_EQ(LastBalloon().title, kRestart);
  EXPECT_EQ(state.CountdownMs, 45 * 60000);
  Seconds(1);
  EXPECT_EQ(settings.label1, QStringLiteral("44分59秒"));
  // Neither a second resume nor the pause's old end brings another restart.
  engine.Resume();
  Seconds(40 * 60);
  EXPECT_EQ(host.balloons.size(), 1u);
}

// "直到明天" ends with the next calendar day; a clock set forward past midnight
// ends it at once, a clock set back keeps it at most a day.
TEST_F(Engine, UntilTomorrowEndsOnTheNextDayAcrossMidnightAndClockChanges) {
  struct Case {
    const char* name;
    QTime start;
    std::function<void(fakes::FakeClock&)> change;  // after the first minute
    int secondsUntilEnd;                            // counted after the change
  };
  const QDate day(2026, 12, 10);
  const Case cases[] = {
      {"midnight", QTime(23, 58), [](fakes::FakeClock&) {}, 60},
      {"set forward to the next morning", QTime(22, 0),
       [&](fakes::FakeClock& c) { c.now = QDateTime(day.addDays(1), QTime(8, 0)); }, 1},
      {"set back an hour", QTime(23, 0), [](fakes::FakeClock& c) { c.now = c.now.addSecs(-3600); },
       2 * 3600 - 60},
      {"set back a day", QTime(9, 0), [](fakes::FakeClock& c) { c.now = c.now.addDays(-1); },
       24 * 3600 - 60},
  };
  settings.work = QStringLiteral("45");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core.clock.now = QDateTime(day, c.start);
    engine.WorkIntervalMinutes();
    host.balloons.clear();
    engine.Pause(TPauseLength::UntilTomorrow);
    EXPECT_EQ(engine.HintText(), QStringLiteral("提醒已暂停至明天"));
    Seconds(60);
    c.change(core.clock);
    Seconds(c.secondsUntilEnd - 1);
    EXPECT_TRUE(engine.Paused());
    EXPECT_TRUE(host.balloons.empty());
    Seconds(1);
    EXPECT_FALSE(engine.Paused());
    ASSERT_EQ(host.balloons.size(), 1u);
    EXPECT_EQ(LastBalloon().title, kRestart);
  }
}

TEST_F(Engine, TimedPauseShowsItsEndAsTomorrowPastMidnightAndIgnoresTheWallClock) {
  core.clock.now = QDateTime(QDate(2026, 12, 10), QTime(23, 15, 20));
  engine.WorkIntervalMinutes();
  engine.Pause(TPauseLength::Minutes120);
  EXPECT_EQ(engine.HintText(), QStringLiteral("提醒已暂停至明天 01:15"));
  // The wall clock jumps two hours ahead: the pause still lasts its two hours,
  // and the tooltip names the end on the clock as it now reads.
  Seconds(600);
  core.clock.now = core.clock.now.addSecs(7200);
  Seconds(1);
  EXPECT_TRUE(engine.Paused());
  EXPECT_EQ(engine.HintText(), QStringLiteral("提醒已暂停至03:15"));
  Seconds(7200 - 601 - 1);
  EXPECT_TRUE(engine.Paused());
  Seconds(1);
  EXPECT_FALSE(engine.Paused());
}

TEST_F(Engine, PausingDuringARestStopsTheAnimationAndTheRestEndsWithTheRestart) {
  settings.animation = true;
  settings.work = QStringLiteral("1");
  settings.rest = QStringLiteral("5");
  engine.WorkIntervalMinutes();
  TicksUntilPhaseChange();
  ASSERT_TRUE(host.cycling);
  ASSERT_FALSE(state.IsWorking);
  host.balloons.clear();
  engine.Pause(TPauseLength::Minutes30);
  EXPECT_FALSE(host.cycling);
  EXPECT_FALSE(host.iconList);
  Seconds(30 * 60);
  EXPECT_FALSE(engine.Paused());
  EXPECT_TRUE(state.IsWorking);
  EXPECT_FALSE(host.cycling);
  ASSERT_EQ(host.balloons.size(), 1u) << "no end-of-rest balloon beside the restart";
  EXPECT_EQ(LastBalloon().title, kRestart);
}

// A rest that falls due while the user must not be disturbed waits silently
// and comes as it would have: when the quiet ends, else after 30 minutes.
TEST_F(Engine, RestDueWhileQuietWaitsUntilTheQuietEndsAtMostThirtyMinutes) {
  struct Case {
    const char* name;
    bool box;
    int quietSeconds;  // how long the quiet lasts after the rest fell due
    int comesAfter;    // seconds after falling due that the reminders come
  };
  const Case cases[] = {
      {"quiet ends after 12 s: seen at the next check", true, 12, 15},
      {"quiet ends at once", true, 1, 5},
      {"quiet never ends", true, 3 * 3600, 30 * 60},
      {"box off", false, 3 * 3600, 0},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  settings.soundFile = dir.filePath(QStringLiteral("bell.wav"));
  QFile(settings.soundFile).open(QIODevice::WriteOnly);
  settings.animation = settings.balloon = settings.sound = true;
  settings.memo = QStringLiteral("休息");
  settings.work = QStringLiteral("1");
  settings.rest = QStringLiteral("5");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.holdWhenQuiet = c.box;
    state.IsWorking = true;
    engine.WorkIntervalMinutes();
    Seconds(60);  // the countdown reaches 0: the next tick is due
    ASSERT_EQ(state.CountdownMs, 0);
    host.balloons.clear();
    log.clear();
    quiet.quiet = true;
    quiet.asked = 0;
    const std::int32_t worked = state.WorkSeconds;
    int waited = 0;
    for (; waited < 3 * 3600 && state.IsWorking; ++waited) {
      if (waited == c.quietSeconds) quiet.quiet = false;
      Seconds(1);
    }
    EXPECT_EQ(waited - 1, c.comesAfter);
    EXPECT_FALSE(state.IsWorking);
    EXPECT_EQ(state.WorkSeconds, worked + waited) << "the wait counts as working time";
    ASSERT_EQ(host.balloons.size(), 1u);
    EXPECT_EQ(LastBalloon().text, QStringLiteral("休息\r请您休息：5分钟."));
    EXPECT_TRUE(host.cycling);
    EXPECT_EQ(log.filter(QStringLiteral("play")).size(), 1);
    EXPECT_EQ(state.CountdownMs, 5 * 60000 - 1000) << "a full rest from when it came";
    if (c.box)
      EXPECT_LE(quiet.asked, 1 + c.comesAfter / 5) << "asked every 5 s, not each tick";
    else
      EXPECT_EQ(quiet.asked, 0);
    // The rest runs out normally and the next working phase is not held.
    quiet.quiet = false;
    TicksUntilPhaseChange();
  }
}

TEST_F(Engine, QuietHoldsOnlyTheRestNotTheEndOfARestNorWithoutASource) {
  settings.work = QStringLiteral("1");
  settings.rest = QStringLiteral("1");
  engine.WorkIntervalMinutes();
  Seconds(61);
  ASSERT_FALSE(state.IsWorking);
  quiet.quiet = true;
  Seconds(60);
  EXPECT_TRUE(state.IsWorking) << "the new working phase starts in the quiet too";

  TRestEngine unaware(state, host, &settings);
  state.CountdownMs = 0;
  state.IsWorking = true;
  unaware.TimerHintTimer();
  EXPECT_FALSE(state.IsWorking);
}

TEST_F(Engine, PauseDuringAQuietWaitDropsTheWaitingRest) {
  settings.balloon = true;
  settings.work = QStringLiteral("1");
  engine.WorkIntervalMinutes();
  quiet.quiet = true;
  Seconds(70);
  ASSERT_TRUE(engine.WaitingForQuiet());
  host.balloons.clear();
  engine.Pause(TPauseLength::Minutes30);
  EXPECT_FALSE(engine.WaitingForQuiet());
  quiet.quiet = false;
  Seconds(30 * 60);
  ASSERT_EQ(host.balloons.size(), 1u);
  EXPECT_EQ(LastBalloon().title, kRestart);
  EXPECT_TRUE(state.IsWorking);
  EXPECT_EQ(state.CountdownMs, 59000);
}

TEST(ParseMinutes, WholeMinutesUpToTheCountdownsLimit) {
  const std::vector<std::pair<const char*, std::optional<std::int32_t>>> cases = {
      {"35791", 35791},
      {"-35791", -35791},
      {"35792", std::nullopt},
      {"-35792", std::nullopt},
      {"0", 0},
      {"+7", 7},
      {"007", 7},
      {"-1", std::nullopt},
      {"-2", -2},
      {"1.5", std::nullopt},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"-", std::nullopt},
      {"٥", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, minutes] : cases)
    EXPECT_EQ(ParseMinutes(QString::fromUtf8(text)), minutes) << text;
}

TEST(FormatHms, WholeSecondsAsHoursMinutesSeconds) {
  const std::vector<std::pair<std::int64_t, const char*>> cases = {
      {0, "0 时 0 分 0 秒"},
      {59, "0 时 0 分 59 秒"},
      {60, "0 时 1 分 0 秒"},
      {3600, "1 时 0 分 0 秒"},
      {3725, "1 时 2 分 5 秒"},
      {86399, "23 时 59 分 59 秒"},
      {360000, "100 时 0 分 0 秒"},
      {std::numeric_limits<std::int32_t>::max(), "596523 时 14 分 7 秒"},
      {-3725, "-1 时 -2 分 -5 秒"},
      // Sums of many days' totals go past the engine's 32-bit seconds.
      {5000000000, "1388888 时 53 分 20 秒"},
  };
  for (const auto& [s, text] : cases)
    EXPECT_EQ(TRestEngine::FormatHms(s), QString::fromUtf8(text)) << s;
}

TEST(CountdownText, TruncatesTowardZeroAndKeepsTheSign) {
  const std::vector<std::pair<std::int32_t, const char*>> cases = {
      {2699000, "44分59秒"}, {2700000, "45分0秒"},
      {0, "0分0秒"},         {999, "0分0秒"},
      {-1000, "0分-1秒"},    {-61000, "-1分-1秒"},
      {59999, "0分59秒"},    {35791 * 60000 - 1000, "35790分59秒"},
  };
  for (const auto& [ms, text] : cases)
    EXPECT_EQ(TRestEngine::CountdownText(ms), QString::fromUtf8(text)) << ms;
}

TEST(TrayHint, MinutesLeftRoundedHalfToEven) {
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {2699000, 45},
      {90000, 2},
      {150000, 2},
      {210000, 4},
      {29999, 0},
      {30000, 0},
      {30001, 1},
      {0, 0},
      {-1000, 0},
      {-90000, -2},
      {-150000, -2},
      {-210000, -4},
      {std::numeric_limits<std::int32_t>::max(), 35791},
      {std::numeric_limits<std::int32_t>::min(), -35791},
  };
  for (const auto& [ms, minutes] : cases) EXPECT_EQ(TRestEngine::HintMinutes(ms), minutes) << ms;
  EXPECT_EQ(TRestEngine::TrayHintText(2699000), QStringLiteral("离休息还剩：45 分钟；"));
  EXPECT_EQ(TRestEngine::TrayHintText(150000), QStringLiteral("离休息还剩：2 分钟；"));
}

}  // namespace
