#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/QtTexts.h"
#include "platform/core/Services.h"
#include "support/Fakes.h"
#include "support/Pump.h"

using namespace platform;

TEST(TickCount, DifferencesWrapModulo32Bits) {
  const std::uint32_t before = 0xFFFFFF00u;
  const std::uint32_t after = 0x00000100u;  // 512 ms later, across the wrap
  EXPECT_EQ(after - before, 512u);
  MonotonicClock clock;
  const std::uint32_t a = clock.TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint32_t b = clock.TickCount();
  EXPECT_GE(b - a, 20u);
  EXPECT_LT(b - a, 2000u);
}

TEST(PostMessage, FromAnotherThreadArrivesOnTheUiThreadInOrder) {
  std::vector<std::pair<UINT, WPARAM>> got;
  std::vector<bool> onUiThread;
  MessageWindow w([&](UINT msg, WPARAM wp, LPARAM) -> LRESULT {
    got.emplace_back(msg, wp);
    onUiThread.push_back(QThread::currentThread() == qApp->thread());
    return 0;
  });
  constexpr int kCount = 2000;
  std::thread poster([&] {
    for (int i = 0; i < kCount; ++i)
      ASSERT_EQ(TalvenorPostMessage(w.Handle(), WM_USER + 100, static_cast<WPARAM>(i), 0), 1);
  });
  poster.join();
  ASSERT_TRUE(PumpUntil([&] { return got.size() == kCount; }));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(got[i].second, static_cast<WPARAM>(i)) << "out of order at " << i;
    EXPECT_TRUE(onUiThread[i]);
  }
}

TEST(PostMessage, ToAWindowThatIsGoneIsDropped) {
  int calls = 0;
  HWND handle;
  {
    MessageWindow w([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
    handle = w.Handle();
    EXPECT_TRUE(PostMessage(handle, WM_USER, 0, 0));  // queued, window then destroyed
  }
  EXPECT_FALSE(PostMessage(handle, WM_USER, 0, 0));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST(ExceptionGuard, ReportsTheTextAndTheNextTickRuns) {
  fakes::CoreFakes f;
  int ticks = 0;
  Timer timer(1000);
  timer.OnTimer = [&](Timer&) {
    ++ticks;
    if (ticks == 1) throw Error(QStringLiteral("数据库无法打开"));
  };
  ASSERT_TRUE(f.timers.Fire(timer.Handle(), 1));
  ASSERT_TRUE(f.timers.Fire(timer.Handle(), 1));
  EXPECT_EQ(ticks, 2);
  ASSERT_EQ(f.errors.shown.size(), 1);
  EXPECT_EQ(f.errors.shown[0], QStringLiteral("数据库无法打开"));
}

TEST(ExceptionGuard, EventsOfTheApplicationAreGuarded) {
  fakes::CoreFakes f;
  QTimer::singleShot(0, [] { throw std::runtime_error("from a slot"); });
  ASSERT_TRUE(PumpUntil([&] { return !f.errors.shown.isEmpty(); }, 2000));
  EXPECT_EQ(f.errors.shown[0], QStringLiteral("from a slot"));
}

TEST(TimerComponent, IntervalAndEnabledDriveTheWindowTimer) {
  fakes::CoreFakes f;
  Timer t;  // 1000 ms, enabled from creation
  EXPECT_EQ(f.timers.running.at({t.Handle(), 1}), 1000u);
  t.SetInterval(5000);
  EXPECT_EQ(f.timers.running.at({t.Handle(), 1}), 5000u);
  t.SetEnabled(false);
  EXPECT_FALSE(f.timers.IsRunning(t.Handle(), 1));
  t.SetEnabled(true);
  t.SetInterval(0);  // an interval of 0 never ticks
  EXPECT_FALSE(f.timers.IsRunning(t.Handle(), 1));
}

TEST(ErrorBox, OneBoxAtATimeCountsFurtherErrors) {
  MessageBoxErrorHandler handler;
  auto visibleBoxes = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++n;
    return n;
  };
  handler.ShowException(QStringLiteral("第一个错误"));
  handler.ShowException(QStringLiteral("第二个错误"));
  handler.ShowException(QStringLiteral("第三个错误"));
  EXPECT_EQ(visibleBoxes(), 1);
  QMessageBox* box = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("第一个错误"));
  EXPECT_TRUE(box->informativeText().contains(QStringLiteral("2 次")));
  EXPECT_TRUE(box->informativeText().contains(QStringLiteral("第三个错误")));
  box->close();
  EXPECT_EQ(visibleBoxes(), 0);
  handler.ShowException(QStringLiteral("关闭之后"));  // a closed box makes room for a new one
  EXPECT_EQ(visibleBoxes(), 1);
}

// The executable's path after a package upgrade replaced the file under the
// running program: the kernel marks the link " (deleted)"; the mark must not
// reach the autostart entry.
TEST(ExePath, DropsTheKernelsDeletedMark) {
  QTemporaryDir dir;
  const QString d = dir.path();
  QFile odd(d + QStringLiteral("/odd (deleted)"));  // a file really named so
  ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
  odd.close();
  const struct {
    QString link, path;
  } cases[] = {
      {QStringLiteral("/usr/lib/talvenor/talvenor"), QStringLiteral("/usr/lib/talvenor/talvenor")},
      {d + QStringLiteral("/talvenor (deleted)"), d + QStringLiteral("/talvenor")},
      {d + QStringLiteral("/李 雷/talvenor (deleted)"), d + QStringLiteral("/李 雷/talvenor")},
      {d + QStringLiteral("/odd (deleted)"), d + QStringLiteral("/odd (deleted)")},
      {d + QStringLiteral("/talvenor (deleted) "), d + QStringLiteral("/talvenor (deleted) ")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LinuxSystemInfo::WithoutDeletedMark(c.link), c.path) << c.link.toStdString();
  EXPECT_FALSE(LinuxSystemInfo().ExePath().endsWith(QLatin1String(" (deleted)")));
}

// Pointer travel comes in device pixels; the screen size that converts it to
// metres must too, also on a scaled screen (ctest runs this once more with
// QT_SCALE_FACTOR=2, where Qt's geometry is half the offscreen screen's 800 x 800).
TEST(ScreenSize, IsInDevicePixelsAtAnyScale) {
  LinuxSystemInfo system;
  EXPECT_EQ(system.ScreenSize(), QSize(800, 800))
      << "scale " << QGuiApplication::primaryScreen()->devicePixelRatio();
}

// Qt's own texts are Chinese once the translator is in, whatever the system's
// language (the test runs under the C locale): the question's buttons, the
// file dialog and a text field's context menu.
TEST(QtTexts, StandardButtonsFileDialogAndContextMenuAreChinese) {
  ASSERT_TRUE(InstallQtChinese(*qApp))
      << "qtbase_zh_CN.qm is not in "
      << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString()
      << " (package qt6-translations-l10n)";
  // Mnemonics aside: "是(&Y)" reads "是(Y)".
  auto plain = [](QString s) { return s.remove(QLatin1Char('&')); };
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("设置已改变"),
                  QStringLiteral("是否开始一次新的计时？"), QMessageBox::Yes | QMessageBox::No);
  QLineEdit field;
  std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  QStringList menuTexts;
  for (QAction* a : menu->actions()) menuTexts << plain(a->text());
  QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("波形文件(*.Wav)"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  QStringList dialogTexts;
  for (QLabel* l : dialog.findChildren<QLabel*>()) dialogTexts << plain(l->text());
  for (QPushButton* b : dialog.findChildren<QPushButton*>()) dialogTexts << plain(b->text());

  struct Case {
    const char* what;
    QString shown;
    const char* chinese;
  };
  const Case cases[] = {
      {"Yes button", plain(box.button(QMessageBox::Yes)->text()), "是"},
      {"No button", plain(box.button(QMessageBox::No)->text()), "否"},
      {"context menu", menuTexts.join(QLatin1Char(' ')), "撤消"},
      {"context menu", menuTexts.join(QLatin1Char(' ')), "复制"},
      {"context menu", menuTexts.join(QLatin1Char(' ')), "粘贴"},
      {"file dialog", dialogTexts.join(QLatin1Char(' ')), "查找范围"},
      {"file dialog", dialogTexts.join(QLatin1Char(' ')), "文件名称"},
      {"file dialog", dialogTexts.join(QLatin1Char(' ')), "取消"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(c.shown.contains(QString::fromUtf8(c.chinese)))
        << c.what << ": " << c.shown.toStdString() << " lacks " << c.chinese;

  for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}

// Opening the help page where no program can: the desktop's opener (xdg-open)
// fails with its own status and the user is told once; a browser's status
// after its window closed, or a page that opened, tells nothing. Without any
// opener on the PATH the offscreen desktop cannot open it either: told at once.
TEST(OpenUrl, NoProgramForThePageIsToldOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray path = qgetenv("PATH");
  struct Case {
    const char* what;
    int status;  // -1: no xdg-open at all
    int boxes;
  };
  const Case cases[] = {
      {"no handler for the page", 3, 1}, {"the handler failed", 4, 1},
      {"the page opened", 0, 0},         {"the browser ended with its own status", 9, 0},
      {"no opener on the PATH", -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(dir.filePath(QStringLiteral("xdg-open")));
    QFile::remove(dir.filePath(QStringLiteral("ran")));
    if (c.status >= 0) {
      QFile script(dir.filePath(QStringLiteral("xdg-open")));
      ASSERT_TRUE(script.open(QIODevice::WriteOnly));
      script.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\nexit %2\n")
                       .arg(dir.filePath(QStringLiteral("ran")))
                       .arg(c.status)
                       .toUtf8());
      script.close();
      script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", dir.path().toUtf8());
    fakes::FakeErrors errors;
    SetErrorHandler(&errors);
    LinuxSystemInfo system;
    bool threw = false;
    try {
      system.OpenUrl(QStringLiteral("file:///usr/share/help/index.html#statistics"));
    } catch (const Error& e) {
      threw = true;
      errors.ShowException(e.Text());
    }
    qputenv("PATH", path);
    if (c.status >= 0) {
      // The opener ran with the page; its answer is handled in the event loop.
      EXPECT_FALSE(threw);
      const QString ran = dir.filePath(QStringLiteral("ran"));
      EXPECT_TRUE(PumpUntil([&] { return QFile::exists(ran); }));
      if (c.boxes)
        EXPECT_TRUE(
            PumpUntil([&] { return errors.shown.size() >= static_cast<qsizetype>(c.boxes); }));
      else
        PumpUntil([] { return false; }, 500);  // proves an absence: a fixed time
      QFile f(ran);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll().trimmed(), "file:///usr/share/help/index.html#statistics");
    }
    ASSERT_EQ(errors.shown.size(), static_cast<qsizetype>(c.boxes))
        << errors.shown.join(' ').toStdString();
    if (c.boxes) EXPECT_TRUE(errors.shown[0].contains(QStringLiteral("帮助页")));
    SetErrorHandler(nullptr);
  }
}
