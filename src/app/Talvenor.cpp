// Program entry.
#include <QApplication>

#include "app/main.h"
#include "monitor/Counters.h"
#include "platform/core/Services.h"
#include "platform/core/Signals.h"
#include "platform/instance/SingleInstance.h"
#include "settings/fWeb.h"
#include "stats/DM.h"
#include "stats/Recorder.h"
#include "stats/fGradient.h"

#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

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
bool RunCommand(const QString& command) {
  if (command == QLatin1String("show")) {
    MainForm->N1Click();
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  platform::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Talvenor"));
  QApplication::setApplicationDisplayName(QStringLiteral("Talvenor"));
  QApplication::setQuitOnLastWindowClosed(false);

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

  FrmDM = new TFrmDM;
  MainForm = new TMainForm;
  fmWebStyle = new TfmWebStyle;
  // The page's controls are the live settings and show the live figures.
  if (RestEngine) RestEngine->SetSettings(fmWebStyle);
  CounterLabels = fmWebStyle;
  fmGradient = new TfmGradient;
  // The report page's editors take the settings page's edit style.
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

  platform::InstallQuitSignals([] { MainForm->N4Click(); });
  // One last save, so the counts since the last five-second save are not lost:
  // when the desktop session ends, and when the X connection breaks (the
  // toolkit then calls exit()).
  QObject::connect(&app, &QGuiApplication::commitDataRequest,
                   [](QSessionManager&) { stats::SaveStatAtExit(); });
  std::atexit([] { stats::SaveStatAtExit(); });
  const int rc = app.exec();
  stats::SaveStatAtExit();

  delete fmGradient;
  delete fmWebStyle;
  delete MainForm;
  delete FrmDM;
  return rc;
}
