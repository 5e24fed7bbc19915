// Program entry: creates the program-wide instances in the order of start-up
// and wires them to each other. This is the one place that does: no
// constructor sets another object's program-wide reference.
#include <QApplication>

#include "app/main.h"
#include "monitor/Counters.h"
#include "monitor/RunState.h"
#include "monitor/Texts.h"
#include "platform/core/Services.h"
#include "platform/core/Signals.h"
#include "reminder/RestEngine.h"
#include "settings/fWeb.h"
#include "stats/DM.h"
#include "stats/Recorder.h"
#include "stats/fGradient.h"

#include <QSessionManager>
#include <cstdlib>

int main(int argc, char** argv) {
  // 1. The application object and its title.
  platform::Application app(argc, argv);
  QApplication::setApplicationName(texts::kProgramName);
  QApplication::setApplicationDisplayName(texts::kProgramName);
  QApplication::setQuitOnLastWindowClosed(false);

  // 2. The data module, which opens the database.
  FrmDM = new TFrmDM;

  // 3. The main window. Its FormCreate made the two hook components (not yet
  // started); its timer runs and its tray icon is in the notification area from
  // now on. The rest engine ticks with that timer and drives that tray icon.
  MainForm = new TMainForm;
  MouseHook = MainForm->MouseHookComponent();
  KeyHook = MainForm->KeyHookComponent();
  RestEngine = new TRestEngine(RunState, *MainForm, nullptr);

  // 4. The settings page: its controls are the live settings the engine reads,
  // its labels show the live figures, and its statistics boxes start and stop
  // the hooks.
  fmWebStyle = new TfmWebStyle;
  fmWebStyle->SetHooks(KeyHook, MouseHook);
  RestEngine->SetSettings(fmWebStyle);
  CounterLabels = fmWebStyle;

  // 5. The statistics page; its editors take the settings page's edit style.
  fmGradient = new TfmGradient;
  fmGradient->SetStyleController(fmWebStyle->StyleController);

  // The window starts in the tray and is never shown at start, so its first
  // resize would come only when the user opens it: run the first-show
  // initialisation now, before the first tick of the countdown.
  // An error (the database cannot be read) is reported; the next resize of the
  // main window tries again.
  platform::Guard([] { MainForm->FormResize(); });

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
