#include "app/main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include "app/Pictures.h"
#include "monitor/Counters.h"
#include "monitor/RunState.h"
#include "monitor/Texts.h"
#include "platform/core/Services.h"
#include "reminder/RestEngine.h"
#include "settings/fWeb.h"
#include "stats/fGradient.h"

TMainForm* MainForm = nullptr;

namespace {

QFrame* MakePanel(QWidget* parent, const char* name) {
  auto* p = new QFrame(parent);
  p->setObjectName(QString::fromLatin1(name));
  p->setFrameShape(QFrame::NoFrame);
  return p;
}

QToolButton* MakeToolButton(QWidget* parent, const char* name, const QString& caption,
                            const QString& hint, const QIcon& picture) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setToolTip(hint);
  b->setIcon(picture);
  b->setIconSize(QSize(32, 32));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);  // flat
  b->setFixedSize(66, 55);
  return b;
}

}  // namespace

// The pause's menu entries and the tooltip follow the engine after a step that
// may change the pause, also when the step fails part way (the restart at a
// pause's end loads the icon file, which may be missing).
struct TMainForm::PauseEntriesFollow {
  TMainForm* form;
  ~PauseEntriesFollow() {
    platform::Guard([this] {
      form->UpdatePauseEntries();
      form->RefreshTrayHint();
    });
  }
};

TMainForm::TMainForm() : TimerHint(1000, true) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(texts::kProgramName);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(630, 451);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  // The tray menu and the tray icon come first: the icon docks while the rest
  // of the window is made (the toolbar's first text loads the fonts, which
  // takes longer than all of the icon's set-up).
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  N1 = PopupMenu->addAction(QStringLiteral("显示主窗口"));
  N2 = PopupMenu->addAction(QStringLiteral("重新开始计时"));
  PauseMenu = new QMenu(QStringLiteral("暂停提醒"), PopupMenu);
  PauseMenu->setObjectName(QStringLiteral("PauseMenu"));
  NPause30 = PauseMenu->addAction(QStringLiteral("30 分钟"));
  NPause60 = PauseMenu->addAction(QStringLiteral("1 小时"));
  NPause120 = PauseMenu->addAction(QStringLiteral("2 小时"));
  NPauseToday = PauseMenu->addAction(QStringLiteral("直到明天"));
  NPause = PopupMenu->addMenu(PauseMenu);
  NResume = PopupMenu->addAction(QStringLiteral("继续提醒"));
  NResume->setVisible(false);
  N3 = PopupMenu->addAction(texts::kHelp);
  N7 = PopupMenu->addSeparator();
  N6 = PopupMenu->addAction(QStringLiteral("统计说明"));
  N6->setToolTip(QStringLiteral("在浏览器中打开统计数据的说明"));
  N5 = PopupMenu->addSeparator();
  N4 = PopupMenu->addAction(QStringLiteral("退出"));
  N1->setObjectName(QStringLiteral("N1"));
  N2->setObjectName(QStringLiteral("N2"));
  N3->setObjectName(QStringLiteral("N3"));
  N4->setObjectName(QStringLiteral("N4"));
  N5->setObjectName(QStringLiteral("N5"));
  N6->setObjectName(QStringLiteral("N6"));
  N7->setObjectName(QStringLiteral("N7"));
  NPause->setObjectName(QStringLiteral("NPause"));
  NPause30->setObjectName(QStringLiteral("NPause30"));
  NPause60->setObjectName(QStringLiteral("NPause60"));
  NPause120->setObjectName(QStringLiteral("NPause120"));
  NPauseToday->setObjectName(QStringLiteral("NPauseToday"));
  NResume->setObjectName(QStringLiteral("NResume"));

  // Tray icon: set up like a stored component, then loaded, which puts the
  // icon into the notification area.
  TrayIcon = new TTrayIcon(this);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  TrayIcon->BeginLoading();
  TrayIcon->SetCycleInterval(400);
  TrayIcon->SetIcon(Pictures::ProgramIcon(Pictures::kTrayIconLargest));
  TrayIcon->SetIconVisible(true);
  TrayIcon->SetIconIndex(0);
  TrayIcon->SetPopupMenu(PopupMenu);
  TrayIcon->SetMinimizeToTray(true);
  TrayIcon->OnDblClick = [this](TTrayIcon* s) { TrayIconDblClick(s); };
  TrayIcon->OnMouseMove = [this](TTrayIcon* s, TTrayIcon::TShiftState sh, int x, int y) {
    TrayIconMouseMove(s, sh, x, y);
  };
  // A desktop without a tray shows balloons as notifications: choosing one is
  // then the way back to the window.
  TrayIcon->OnBalloonHintClick = [this](TTrayIcon* s) { TrayIconBalloonHintClick(s); };
  TrayIcon->Loaded();
  // The window's picture after the icon docked: on X it is handed to the
  // server in every size at once.
  setWindowIcon(Pictures::ProgramIcon());

  // Toolbar.
  pnTop = MakePanel(this, "pnTop");
  pnTop->setGeometry(0, 0, 630, 64);
  BSample = MakeToolButton(pnTop, "BSample", QStringLiteral("设置"), texts::kBasicSettings,
                           Pictures::Settings());
  BSample->move(8, 4);
  BWeb = MakeToolButton(pnTop, "BWeb", QStringLiteral("统计"),
                        QStringLiteral("键盘鼠标活动频率统计"), Pictures::Statistics());
  BWeb->move(8 + 66 + 8, 4);
  Bevel2 = MakePanel(pnTop, "Bevel2");
  Bevel2->setFrameShape(QFrame::VLine);
  Bevel2->setFrameShadow(QFrame::Sunken);
  Bevel2->setGeometry(BWeb->x() + 66 + 4, 4, 4, 55);
  BCustomize = MakeToolButton(pnTop, "BCustomize", texts::kHelp, QString(), Pictures::Help());
  BCustomize->move(Bevel2->x() + 4 + 4, 4);
  for (QToolButton* b : {BSample, BWeb}) {
    b->setCheckable(true);
    pageGroup_.addButton(b, 10);
  }
  pageGroup_.setExclusive(true);
  BSample->setChecked(true);

  // Separator under the toolbar.
  pnSeparator = MakePanel(this, "pnSeparator");
  pnSeparator->setGeometry(0, 64, 630, 3);
  Panel1 = MakePanel(pnSeparator, "Panel1");
  Panel1->setGeometry(0, 0, 4, 3);
  Panel2 = MakePanel(pnSeparator, "Panel2");
  Panel2->setGeometry(626, 0, 4, 3);
  Bevel1 = MakePanel(pnSeparator, "Bevel1");
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(4, 0, 622, 3);

  // Page host inside its margins.
  pnParent1 = MakePanel(this, "pnParent1");
  pnParent1->setGeometry(0, 67, 630, 384);
  Panel3 = MakePanel(pnParent1, "Panel3");
  Panel3->setGeometry(0, 0, 630, 4);
  Panel4 = MakePanel(pnParent1, "Panel4");
  Panel4->setGeometry(0, 380, 630, 4);
  Panel5 = MakePanel(pnParent1, "Panel5");
  Panel5->setGeometry(0, 4, 4, 376);
  Panel6 = MakePanel(pnParent1, "Panel6");
  Panel6->setGeometry(626, 4, 4, 376);
  pnParent = MakePanel(pnParent1, "pnParent");
  pnParent->setGeometry(4, 4, 622, 376);

  // The toolbar's and the menu's handlers run inside the exception guard like
  // every other handler: an error is reported here and does not unwind
  // through the toolkit's button and menu code.
  const auto guarded = [this](void (TMainForm::*handler)()) {
    return [this, handler] { platform::Guard([this, handler] { (this->*handler)(); }); };
  };
  connect(BSample, &QToolButton::clicked, this, guarded(&TMainForm::BSampleClick));
  connect(BWeb, &QToolButton::clicked, this, guarded(&TMainForm::BWebClick));
  connect(BCustomize, &QToolButton::clicked, this, guarded(&TMainForm::BCustomizeClick));
  connect(N1, &QAction::triggered, this, guarded(&TMainForm::N1Click));
  connect(N2, &QAction::triggered, this, guarded(&TMainForm::N2Click));
  connect(N3, &QAction::triggered, this, guarded(&TMainForm::N3Click));
  connect(N4, &QAction::triggered, this, guarded(&TMainForm::N4Click));
  connect(N6, &QAction::triggered, this, guarded(&TMainForm::N6Click));
  const std::pair<QAction*, TPauseLength> pauses[] = {{NPause30, TPauseLength::Minutes30},
                                                      {NPause60, TPauseLength::Minutes60},
                                                      {NPause120, TPauseLength::Minutes120},
                                                      {NPauseToday, TPauseLength::UntilTomorrow}};
  for (const auto& pause : pauses) {
    const TPauseLength length = pause.second;
    connect(pause.first, &QAction::triggered, this,
            [this, length] { platform::Guard([this, length] { PauseClick(length); }); });
  }
  connect(NResume, &QAction::triggered, this, guarded(&TMainForm::ResumeClick));

  for (int i = 0; i < 8; ++i) ImageList2.Add(Pictures::AnimationFrame(i));

  TimerHint.OnTimer = [this](platform::Timer&) { TimerHintTimer(); };

  // Centred on the desktop.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    move(r.center() - QPoint(width() / 2, height() / 2));
  }
  FormCreate();
}

TMainForm::~TMainForm() {
  // Freeing the hook components stops the hooks.
  delete keyHook_;
  delete mouseHook_;
}

void TMainForm::ShowBalloon(const QString& title, const QString& text, int kind,
                            std::uint8_t seconds) {
  TrayIcon->ShowBalloon(title, text, static_cast<TBalloonIconKind>(kind), seconds);
}

void TMainForm::SetIconList(bool imageList2) {
  TrayIcon->SetIconList(imageList2 ? &ImageList2 : nullptr);
}

void TMainForm::SetCycleIcons(bool on) {
  TrayIcon->SetCycleIcons(on);
}

void TMainForm::LoadIconFromFile(const QString& path) {
  TrayIcon->Icon().LoadFromFile(path);
}

void TMainForm::ShowPage(QWidget* panel) {
  panel->setParent(pnParent);
  panel->move(0, 0);
  panel->setVisible(true);
  for (QObject* child : pnParent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w && w != panel && w->parent() == pnParent) w->setVisible(false);
  }
}

void TMainForm::BSampleClick() {
  if (fmWebStyle) ShowPage(fmWebStyle->pnForm);
}

void TMainForm::BWebClick() {
  if (fmGradient) ShowPage(fmGradient->pnForm);
}

void TMainForm::FormCreate() {
  mouseHook_ = new TCPMouseHook(this);
  mouseHook_->SetUserHookMsg(1224);
  mouseHook_->OnMouse = [this](QObject* Sender, TMouseStates AMouseStates) {
    MouseHookMouse(Sender, AMouseStates);
  };
  mouseHook_->SetDisableMouse(false);
  keyHook_ = new TCPKeyHook(this);
  keyHook_->SetUserHookMsg(1124);
  keyHook_->OnKey = [this](QObject* Sender, TKeyStates AKeyStates, TKeyNames AKeyNames) {
    KeyHookKey(Sender, AKeyStates, AKeyNames);
  };
  keyHook_->SetDisableKeyboard(false);
}

void TMainForm::MouseHookMouse(QObject*, TMouseStates AMouseStates) {
  ::MouseHookMouse(RunState, AMouseStates, Showing(), CounterLabels);
}

void TMainForm::KeyHookKey(QObject*, TKeyStates AKeyStates, TKeyNames) {
  ::KeyHookKey(RunState, AKeyStates, Showing(), CounterLabels);
}

void TMainForm::FormResize() {
  if (RunState.StartTick != 0) return;
  if (!platform::GetSystem().FontFamilies().contains(QStringLiteral("Tahoma"))) {
    UseDefaultFontName(this);
    if (fmGradient) UseDefaultFontName(fmGradient->pnForm);
    if (fmWebStyle) UseDefaultFontName(fmWebStyle->pnForm);
  }
  BSampleClick();
  if (fmWebStyle) fmWebStyle->LoadSettings();
  if (fmWebStyle) fmWebStyle->btnigreen->setEnabled(false);
  TheRestEngine().StartFirstWorkingPhase();
  RefreshTrayHint();
  if (fmWebStyle && fmWebStyle->CheckEdit2->Checked()) keyHook_->Start();
  if (fmWebStyle && fmWebStyle->CheckEdit3->Checked()) mouseHook_->Start();
  if (fmWebStyle) fmWebStyle->ShowInputNote();
  RunState.StartTick = platform::GetTickCount();
}

void TMainForm::FormShow() {
  if (CounterLabels) CounterLabels->SetLabKey(CountText(RunState.KeyCount));
}

void TMainForm::BCustomizeClick() {
  platform::GetSystem().OpenUrl(HelpUrl());
}

void TMainForm::N1Click() {
  TrayIcon->RestoreMainWindow();
}

void TMainForm::TrayIconDblClick(TTrayIcon*) {
  TrayIcon->RestoreMainWindow();
}

void TMainForm::TrayIconBalloonHintClick(TTrayIcon*) {
  TrayIcon->RestoreMainWindow();
}

void TMainForm::TrayIconMouseMove(TTrayIcon*, TTrayIcon::TShiftState, int, int) {
  TrayIcon->SetHint(RestEngine ? RestEngine->HintText()
                               : TRestEngine::TrayHintText(RunState.CountdownMs));
}

void TMainForm::RefreshTrayHint() {
  const QString hint =
      RestEngine ? RestEngine->HintText() : TRestEngine::TrayHintText(RunState.CountdownMs);
  if (TrayIcon->Hint() != hint) TrayIcon->SetHint(hint);
}

void TMainForm::FormClose(QCloseEvent* e) {
  // Neither closed nor freed: the window goes into the tray.
  e->ignore();
  TrayIcon->HideMainWindow();
}

void TMainForm::N2Click() {
  TheRestEngine().N2Click();
  RefreshTrayHint();
}

void TMainForm::PauseClick(TPauseLength length) {
  const PauseEntriesFollow follow{this};
  TheRestEngine().Pause(length);
}

void TMainForm::ResumeClick() {
  const PauseEntriesFollow follow{this};
  TheRestEngine().Resume();
}

void TMainForm::UpdatePauseEntries() {
  const bool paused = RestEngine && RestEngine->Paused();
  // Only real changes: each one tells a tray host to read the menu again.
  if (NPause->isVisible() == paused) NPause->setVisible(!paused);
  if (NResume->isVisible() != paused) NResume->setVisible(paused);
}

// The tray menu's own help entry opens the same page as the toolbar's.
void TMainForm::N3Click() {
  BCustomizeClick();
}

void TMainForm::N4Click() {
  // Not quit(): Qt 6 first asks every window to close, and this one only
  // hides into the tray, which would cancel the end of the program.
  QCoreApplication::exit(0);
}

void TMainForm::N6Click() {
  platform::GetSystem().OpenUrl(HelpUrl(QStringLiteral("statistics")));
}

QString TMainForm::HelpUrl(const QString& section) {
  QString url = QStringLiteral("file://") + platform::GetSystem().ExeDir() +
                QStringLiteral("/help/index.html");
  if (!section.isEmpty()) url += QLatin1Char('#') + section;
  return url;
}

void TMainForm::UseDefaultFontName(QWidget* control) {
  const QString name = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  QFont f = control->font();
  f.setFamily(name);
  control->setFont(f);
  SetFontNameDeep(control, name);
}

void TMainForm::SetFontNameDeep(QWidget* control, const QString& name) {
  for (QObject* child : control->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w) continue;
    QFont f = w->font();
    f.setFamily(name);
    w->setFont(f);
    SetFontNameDeep(w, name);
  }
}

bool TMainForm::Showing() const {
  return isVisible() && !isMinimized();
}

void TMainForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FormResize();
}

void TMainForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A fixed-size window gets no resize when it is shown again: a first-show
  // initialisation that failed (the database could not be read) is tried again
  // at every showing until it succeeds.
  if (RunState.StartTick == 0) platform::Guard([this] { FormResize(); });
  FormShow();
}

void TMainForm::closeEvent(QCloseEvent* e) {
  FormClose(e);
}

void TMainForm::TimerHintTimer() {
  const PauseEntriesFollow follow{this};
  TheRestEngine().TimerHintTimer();
}
