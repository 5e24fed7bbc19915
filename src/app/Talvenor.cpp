// Program entry: creates the program-wide instances in the order of start-up
// and wires them to each other. This is the one place that does: no
// constructor sets another object's program-wide reference.
#include <QApplication>

#include "app/Pictures.h"
#include "app/main.h"
#include "monitor/Counters.h"
#include "monitor/RunState.h"
#include "monitor/Texts.h"
#include "platform/core/QtTexts.h"
#include "platform/core/Services.h"
#include "platform/core/Signals.h"
#include "platform/instance/SingleInstance.h"
#include "platform/quiet/Quiet.h"
#include "reminder/RestEngine.h"
#include "settings/UserOptions.h"
#include "settings/fWeb.h"
#include "stats/DM.h"
#include "stats/Recorder.h"
#include "stats/ReportExport.h"
#include "stats/fGradient.h"
#include "widgets/BarChart.h"

#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// "--action <command>" or "--action=<command>": what a start asks of the copy
// that already runs on this display ("show" when nothing is asked). Gives false
// on anything else.
bool ParseAction(const QStringList& args, QString& action, bool& given) {
  action = QStringLiteral("show");
  given = false;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--action") && i + 1 < args.size()) {
      action = args[++i];
    } else if (a.startsWith(QLatin1String("--action="))) {
      action = a.mid(9);
    } else {
      std::fprintf(stderr, "talvenor: unknown argument: %s\n", a.toLocal8Bit().constData());
      return false;
    }
    given = true;
  }
  return true;
}

// The commands a later start may hand to this copy.
// The launcher's desktop actions are the tray menu's entries: each runs as if
// chosen from the menu, errors reported like any handler's.
bool RunCommand(const QString& command) {
  if (!MainForm) return false;
  if (command == QLatin1String("show")) {
    MainForm->N1Click();
    return true;
  }
  if (command == QLatin1String("restart")) {
    MainForm->N2->trigger();
    return true;
  }
  // The entries of "暂停提醒" and "继续提醒", whichever of them shows now.
  const std::pair<const char*, QAction*> entries[] = {{"pause-30", MainForm->NPause30},
                                                      {"pause-60", MainForm->NPause60},
                                                      {"pause-120", MainForm->NPause120},
                                                      {"pause-today", MainForm->NPauseToday},
                                                      {"resume", MainForm->NResume}};
  for (const auto& [name, entry] : entries) {
    if (command == QLatin1String(name)) {
      entry->trigger();
      return true;
    }
  }
  if (command == QLatin1String("exit")) {
    MainForm->N4->trigger();
    return true;
  }
  return false;
}

// The chart view: linked in, or from the library beside the executable, loaded
// when a chart is first shown.
#ifdef TALVENOR_CHARTS_LINKED
extern "C" TBarChartView* talvenor_make_bar_chart(QWidget* parent);
widgets::BarChartMaker ChartMaker() {
  return talvenor_make_bar_chart;
}
#else
widgets::BarChartMaker ChartMaker() {
  return widgets::BarChartOnFirstUse(platform::GetSystem().ExeDir() +
                                     QStringLiteral("/talvenor-charts.so"));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // The export for scripts: no display, no application object, and no claim on
  // the one copy per display (it runs beside a running copy).
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (stats::IsExportCommand(args))
    return stats::ExportCommand(args, platform::GetSystem().ExeDir(), stderr);

  // 1. The application object and its title.
  platform::Application app(argc, argv);
  QApplication::setApplicationName(texts::kProgramName);
  QApplication::setApplicationDisplayName(texts::kProgramName);
  QApplication::setQuitOnLastWindowClosed(false);
  // The launcher's name and the program's picture, for the desktop's
  // notifications.
  QGuiApplication::setDesktopFileName(QStringLiteral("talvenor"));
  QApplication::setWindowIcon(Pictures::ProgramIcon());
  // Qt's own buttons, dialogs and menus speak the program's language.
  if (!platform::InstallQtChinese(app))
    std::fprintf(stderr, "talvenor: Qt's Chinese texts are not installed (qt6-translations-l10n)\n");

  QString action;
  bool actionGiven = false;
  if (!ParseAction(QCoreApplication::arguments(), action, actionGiven)) return 2;
  // One copy per user and display: two would count every input twice.
  platform::SingleInstance instance;
  switch (instance.Claim(action)) {
    case platform::SingleInstance::Result::Owner:
      if (!instance.ErrorText().isEmpty())
        std::fprintf(stderr, "talvenor: running without the single-copy guard: %s\n",
                     instance.ErrorText().toLocal8Bit().constData());
      break;
    case platform::SingleInstance::Result::Delivered:
      return 0;
    case platform::SingleInstance::Result::Refused:
      std::fprintf(stderr, "talvenor: the running copy does not know the action: %s\n",
                   action.toLocal8Bit().constData());
      return 2;
    case platform::SingleInstance::Result::Failed:
      std::fprintf(stderr, "talvenor: already running, but it did not answer: %s\n",
                   instance.ErrorText().toLocal8Bit().constData());
      return 1;
  }
  instance.OnCommand = RunCommand;

  // 2. The data module, which opens the database.
  FrmDM = new TFrmDM;

  // 3. The main window. Its FormCreate made the two hook components (not yet
  // started); its timer runs and its tray icon is in the notification area from
  // now on. The rest engine ticks with that timer and drives that tray icon.
  MainForm = new TMainForm;
  MouseHook = MainForm->MouseHookComponent();
  KeyHook = MainForm->KeyHookComponent();
  // A rest waits while a full-screen window has the focus or the desktop is
  // set to "do not disturb".
  const std::unique_ptr<platform::QuietSource> quiet = platform::MakeDesktopQuiet();
  RestEngine = new TRestEngine(RunState, *MainForm, nullptr, quiet.get());

  // 4. The settings page: its controls are the live settings the engine reads,
  // its labels show the live figures, and its statistics boxes start and stop
  // the hooks.
  fmWebStyle = new TfmWebStyle;
  fmWebStyle->SetHooks(KeyHook, MouseHook);
  TUserOptions userOptions;
  fmWebStyle->SetUserOptions(&userOptions);
  RestEngine->SetSettings(fmWebStyle);
  CounterLabels = fmWebStyle;

  // 5. The statistics page; its editors take the settings page's edit style.
  fmGradient = new TfmGradient(&FrmDM->ADOConnection, ChartMaker());
  fmGradient->SetStyleController(fmWebStyle->StyleController);

  // The window starts in the tray and is never shown at start, so its first
  // resize would come only when the user opens it: run the first-show
  // initialisation now, before the first tick of the countdown.
  // An error (the database cannot be read) is reported; the next resize of the
  // main window tries again.
  platform::Guard([] { MainForm->FormResize(); });

  // A first start asked for an action does it once it is up.
  if (actionGiven)
    QTimer::singleShot(0, [action] {
      if (!RunCommand(action))
        std::fprintf(stderr, "talvenor: unknown action: %s\n", action.toLocal8Bit().constData());
    });

  // 6. The event loop.
  platform::InstallQuitSignals([] { MainForm->N4Click(); });
  // One last save, so the counts since the last five-second save are not lost:
  // when the desktop session ends, and when the X connection breaks (the
  // toolkit then calls exit()).
  QObject::connect(&app, &QGuiApplication::commitDataRequest,
                   [](QSessionManager&) { stats::SaveStatAtExit(); });
  std::atexit([] { stats::SaveStatAtExit(); });
  const int rc = app.exec();
  stats::SaveStatAtExit();

  // 7. The windows go: the hook components stop their hooks, the tray icon
  // leaves the notification area.
  delete fmGradient;
  delete fmWebStyle;
  delete RestEngine;
  RestEngine = nullptr;
  delete MainForm;
  delete FrmDM;
  return rc;
}
