#include "settings/fWeb.h"

#include "widgets/PagePanel.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>

#include <type_traits>

#include "monitor/CPKeyHook.h"
#include "monitor/CPMouseHook.h"
#include "monitor/RunState.h"
#include "monitor/Texts.h"
#include "platform/autostart/Autostart.h"
#include "platform/core/Services.h"
#include "platform/db/DataSet.h"
#include "settings/SettingsStore.h"
#include "settings/UserOptions.h"
#include "stats/DM.h"
#include "stats/Recorder.h"

TfmWebStyle* fmWebStyle = nullptr;

namespace {

// The one line the statistics box shows while keys and pointer cannot be counted.
const QString kInputNote = QStringLiteral("此桌面无法统计键盘和鼠标（见帮助）");

// The statistics box's tooltip: how keys and pointer are counted.
QString InputWayText(THookWay way) {
  switch (way) {
    case THookWay::XRecord:
      return QStringLiteral("由 X 服务器的 RECORD 扩展统计");
    case THookWay::CountService:
      return QStringLiteral("由计数服务 talvenor-countd 统计（只有次数，没有按键内容）");
    case THookWay::InputDevices:
      return QStringLiteral("直接读取输入设备统计（只在本会话处于活动状态时）");
    case THookWay::Nothing:
      break;
  }
  return QStringLiteral("未统计");
}

const QColor kBadgeFill(0x40, 0xAD, 0xE1);
const QColor kBadgeBorder(0x1C, 0x82, 0xB3);
const QColor kBarFill(0x1B, 0x7A, 0xA9);
const QColor kBarBorder(0x40, 0xAD, 0xE1);

using widgets::PageFont;
using widgets::PaintBlack;

template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y,
                  bool bold = false, int pixels = 12, int width = 0) {
  QLabel* l = widgets::PageLabel(parent, name, caption, x, y, PageFont(pixels, bold));
  if (width > 0) l->resize(width, l->height());
  return l;
}

// A heading's badge (a rounded rectangle 18 high) or a bar (3 high).
TShape* MakeShape(QWidget* parent, const char* name, bool badge, int x, int y, int w) {
  auto* s =
      Named(new TShape(badge ? TShape::Kind::RoundRect : TShape::Kind::Rectangle, parent), name);
  s->SetBrushColor(badge ? kBadgeFill : kBarFill);
  s->SetPenColor(badge ? kBadgeBorder : kBarBorder);
  s->setGeometry(x, y, w, badge ? 18 : 3);
  return s;
}

TShape* MakeBadge(QWidget* parent, const char* name, int x, int y, int w) {
  return MakeShape(parent, name, true, x, y, w);
}

TShape* MakeBar(QWidget* parent, const char* name, int x, int y, int w) {
  return MakeShape(parent, name, false, x, y, w);
}

TPickEdit* MakePick(QWidget* parent, const char* name, TPickEdit::Mode mode, int x, int y, int w,
                    const QStringList& items, TStyleController* style) {
  auto* e = Named(new TPickEdit(mode, parent), name);
  e->SetItems(items);
  e->setGeometry(x, y, w, 21);
  e->setFont(PageFont());
  PaintBlack(e);
  e->SetStyleController(style);
  return e;
}

TCheckEdit* MakeCheck(QWidget* parent, const char* name, const QString& caption, int x, int y,
                      int w, TStyleController* style) {
  auto* c = Named(new TCheckEdit(caption, parent), name);
  c->setFont(PageFont());
  // A caption wider than its box in this font still shows whole.
  c->setGeometry(x, y, std::max(w, c->sizeHint().width()), 21);
  PaintBlack(c);
  c->SetStyleController(style);
  return c;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, int x, int y) {
  auto* b = Named(new QToolButton(parent), name);
  b->setText(QStringLiteral("测试"));
  b->setAutoRaise(true);  // flat
  b->setFocusPolicy(Qt::NoFocus);
  b->setGeometry(x, y, 39, 20);
  b->setFont(PageFont());
  PaintBlack(b);
  return b;
}

bool DefaultAskYesNo(const QString& title, const QString& text) {
  QWidget* parent = fmWebStyle ? fmWebStyle->pnForm->window() : nullptr;
  if (parent && !parent->isVisible()) parent = nullptr;
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace

QString TOpenDialog::ToolkitFilter() const {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i];
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // The toolkit reads the patterns from the last parentheses of the text.
    if (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
      filters << description;
    else
      filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  if (parts.size() == 1 && !parts[0].isEmpty()) filters << parts[0];
  return filters.join(QStringLiteral(";;"));
}

bool TOpenDialog::Execute(QWidget* parent) {
  if (Runner) return Runner(*this);
  const QString chosen =
      QFileDialog::getOpenFileName(parent, QString(), QString(), ToolkitFilter());
  if (chosen.isEmpty()) return false;
  FileName = chosen;
  return true;
}

TfmWebStyle::TfmWebStyle(QWidget* parent)
    : QWidget(parent), pnForm(new QFrame(this)), TimerSave(5000, true), AskYesNo(DefaultAskYesNo) {
  setWindowTitle(QStringLiteral("fmWebStyle"));
  StyleController = new TStyleController(this);
  StyleController->setObjectName(QStringLiteral("StyleController"));
  OpenDialog.Filter = QStringLiteral("波形文件(*.Wav)|*.Wav");
  CreateControls();
  SetTabOrder();
  BindHandlers();
  TimerSave.OnTimer = [this](platform::Timer&) { TimerSaveTimer(); };
}

TfmWebStyle::~TfmWebStyle() {
  if (CounterLabels == this) CounterLabels = nullptr;
  if (RestEngine && RestEngine->Settings() == this) RestEngine->SetSettings(nullptr);
}

void TfmWebStyle::CreateControls() {
  SetupPagePanel(pnForm);
  QWidget* p = pnForm;

  // Decoration first, so that everything else lies above it.
  Shape1 = MakeBadge(p, "Shape1", 10, 8, 78);
  Shape2 = MakeBar(p, "Shape2", 94, 17, 512);
  Shape3 = MakeBadge(p, "Shape3", 10, 114, 73);
  Shape4 = MakeBar(p, "Shape4", 89, 123, 256);
  Shape6 = MakeBadge(p, "Shape6", 10, 224, 70);
  Shape5 = MakeBar(p, "Shape5", 89, 232, 256);
  Shape7 = MakeBadge(p, "Shape7", 370, 233, 66);
  Shape8 = MakeBar(p, "Shape8", 453, 241, 126);
  Shape9 = MakeBar(p, "Shape9", 56, 333, 550);
  Shape10 = Named(new TShape(TShape::Kind::RoundRect, p), "Shape10");
  Shape10->SetBrushColor(widgets::DefaultEditFill());
  Shape10->SetPenColor(widgets::DefaultEditBorder());
  Shape10->SetPenWidth(2);
  Shape10->setGeometry(376, 32, 217, 185);
  Image1 = Named(new QLabel(p), "Image1");
  Image1->setGeometry(424, 40, 32, 32);
  Image1->setScaledContents(true);
  QIcon icon(platform::GetSystem().ExeDir() + QStringLiteral("/Eyes 2.ico"));
  if (icon.isNull()) icon = QApplication::windowIcon();
  if (!icon.isNull()) Image1->setPixmap(icon.pixmap(32, 32));

  // Setting controls.
  const QStringList minutes = {"15", "30", "45", "60", "75", "90", "120"};
  PickEdit4 = MakePick(p, "PickEdit4", TPickEdit::Mode::FreeText, 106, 34, 79,
                       {"12", "14", "15", "17", "19", "20", "21"}, StyleController);
  PickEdit4->setToolTip(QStringLiteral("用计算鼠标运行长度的一个条件"));
  CheckEdit2 =
      MakeCheck(p, "CheckEdit2", QStringLiteral("统计键盘击键次数"), 19, 60, 121, StyleController);
  CheckEdit3 =
      MakeCheck(p, "CheckEdit3", QStringLiteral("统计鼠标运动长度"), 174, 58, 121, StyleController);
  CheckEdit1 = MakeCheck(p, "CheckEdit1", QStringLiteral("随系统启动自动运行"), 19, 86, 121,
                         StyleController);
  CheckEdit7 = MakeCheck(p, "CheckEdit7", QStringLiteral("强制休息"), 174, 83, 83, StyleController);
  PickEdit3 = MakePick(p, "PickEdit3", TPickEdit::Mode::PickOnly, 85, 142, 120,
                       {texts::kSmartScheme, texts::kManualScheme}, StyleController);
  edOccupation = MakePick(p, "edOccupation", TPickEdit::Mode::PickOnly, 210, 142, 120,
                          {QStringLiteral("儿童"), QStringLiteral("少年"), QStringLiteral("青年"),
                           QStringLiteral("中年"), QStringLiteral("老年")},
                          StyleController);
  edState =
      MakePick(p, "edState", TPickEdit::Mode::FreeText, 85, 167, 59, minutes, StyleController);
  edState->SetAutoSelect(false);
  PickEdit1 =
      MakePick(p, "PickEdit1", TPickEdit::Mode::FreeText, 85, 192, 59, minutes, StyleController);
  PickEdit1->SetAutoSelect(false);
  CheckEdit6 =
      MakeCheck(p, "CheckEdit6", QStringLiteral("气泡提示"), 21, 251, 100, StyleController);
  CheckEdit4 =
      MakeCheck(p, "CheckEdit4", QStringLiteral("系统托盘动画"), 19, 275, 100, StyleController);
  CheckEdit5 = MakeCheck(p, "CheckEdit5", QStringLiteral("声音提示"), 19, 301, 83, StyleController);
  CheckEdit8 = MakeCheck(p, "CheckEdit8", QStringLiteral("全屏或勿扰时推迟提醒"), 190, 251, 160,
                         StyleController);
  CheckEdit8->setToolTip(
      QStringLiteral("全屏窗口在前台或桌面处于勿扰模式时，休息提醒等到结束后再出现（最多推迟 30 "
                     "分钟）"));
  ButtonEdit1 = Named(new TButtonEdit(p), "ButtonEdit1");
  ButtonEdit1->setGeometry(174, 301, 161, 21);
  ButtonEdit1->setFont(PageFont());
  PaintBlack(ButtonEdit1);
  ButtonEdit1->SetStyleController(StyleController);
  Memo1 = Named(new TMemo(p), "Memo1");
  Memo1->setGeometry(389, 259, 189, 65);
  Memo1->setFont(PageFont());
  PaintBlack(Memo1);
  Memo1->SetStyleController(StyleController);

  // Buttons.
  SpeedButton1 = MakeSpeedButton(p, "SpeedButton1", 136, 251);
  SpeedButton2 = MakeSpeedButton(p, "SpeedButton2", 136, 275);
  SpeedButton3 = MakeSpeedButton(p, "SpeedButton3", 337, 301);
  btnigreen = Named(new TBitBtn(TBitBtn::Kind::Ignore, QStringLiteral("应用"), p), "btnigreen");
  btnigreen->setGeometry(440, 344, 75, 25);
  btnigreen->setEnabled(false);
  btnClose = Named(new TBitBtn(TBitBtn::Kind::Close, QStringLiteral("最小化"), p), "btnClose");
  btnClose->setGeometry(526, 344, 75, 25);

  // Labels.
  Label2 = MakeLabel(p, "Label2", texts::kBasicSettings, 26, 11, true);
  Label18 = MakeLabel(p, "Label18", QStringLiteral("显示器尺寸"), 19, 39);
  Label19 = MakeLabel(p, "Label19", QStringLiteral("寸"), 209, 39);
  Label3 = MakeLabel(p, "Label3", QStringLiteral("间隔设置"), 21, 117, true);
  Label10 = MakeLabel(p, "Label10", QStringLiteral("间隔方案"), 19, 146);
  Label5 = MakeLabel(p, "Label5", QStringLiteral("每隔"), 19, 172);
  Label12 = MakeLabel(p, "Label12", QStringLiteral("分休息一次"), 151, 172);
  Label13 = MakeLabel(p, "Label13", QStringLiteral("每次休息"), 19, 196);
  Label14 = MakeLabel(p, "Label14", QStringLiteral("分"), 151, 196);
  Label6 = MakeLabel(p, "Label6", QStringLiteral("提示设置"), 19, 226, true);
  Label4 = MakeLabel(p, "Label4", QStringLiteral("选择提示音"), 110, 305);
  Label7 = MakeLabel(p, "Label7", QStringLiteral("提示文字"), 378, 236, true);
  Label15 = MakeLabel(p, "Label15", QStringLiteral("本次统计"), 478, 49, true, 15);
  // The figures are rewritten while the program runs: room up to the frame.
  constexpr int kFigureWidth = 110;
  Label8 = MakeLabel(p, "Label8", QStringLiteral("离休息时间"), 402, 87);
  Label1 = MakeLabel(p, "Label1", QStringLiteral("0.00"), 478, 86, false, 12, kFigureWidth);
  Label9 = MakeLabel(p, "Label9", texts::kKeyClicks, 414, 107);
  labKey = MakeLabel(p, "labKey", CountText(0), 478, 106, false, 12, kFigureWidth);
  Label16 = MakeLabel(p, "Label16", texts::kMouseClicks, 414, 127);
  labMouse = MakeLabel(p, "labMouse", CountText(0), 478, 126, false, 12, kFigureWidth);
  Label17 = MakeLabel(p, "Label17", QStringLiteral("鼠标移动"), 414, 148);
  labMove = MakeLabel(p, "labMove", QLatin1Char('0') + texts::kMetresUnit, 478, 147, false, 12,
                      kFigureWidth);
  Label11 = MakeLabel(p, "Label11", texts::kWorkTotal, 390, 168);
  Label20 = MakeLabel(p, "Label20", QStringLiteral("0 分"), 478, 167, false, 12, kFigureWidth);
  Label21 = MakeLabel(p, "Label21", texts::kRestTotal, 390, 189);
  Label22 = MakeLabel(p, "Label22", QStringLiteral("0 分"), 478, 188, false, 12, kFigureWidth);
  // Between the picture (down to 72) and the first row (from 86), across the
  // frame's inside, centred: clear of the picture and of the rounded border.
  labInput = MakeLabel(p, "labInput", kInputNote, 380, 73, false, 11, 209);
  labInput->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  labInput->setStyleSheet(QStringLiteral("color: #b00000"));
  labInput->setToolTip(QStringLiteral(
      "计数服务没有运行：请用 systemctl status talvenor-countd.socket 检查，详见帮助"));
  labInput->hide();
}

void TfmWebStyle::SetTabOrder() {
  QWidget* order[] = {edOccupation, edState,    CheckEdit1, CheckEdit2, CheckEdit3, PickEdit1,
                      ButtonEdit1,  Memo1,      PickEdit3,  btnigreen,  btnClose,   PickEdit4,
                      CheckEdit4,   CheckEdit5, CheckEdit6, CheckEdit7, CheckEdit8};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i)
    QWidget::setTabOrder(order[i], order[i + 1]);
}

std::span<const TSettingRow> TfmWebStyle::SettingRows() {
  using W = TfmWebStyle;
  using K = TSettingKind;
  static const TSettingRow rows[] = {
      {"Age", &W::edOccupation, K::Text, &W::edOccupationChange, nullptr},
      {"HintInterval", &W::PickEdit3, K::Text, &W::PickEdit3Change, &W::ApplySchemeRule},
      {"IsStatKey", &W::CheckEdit2, K::Flag, &W::CheckEdit2Change, &W::SwitchKeyHook},
      {"IsStatMouse", &W::CheckEdit3, K::Flag, &W::CheckEdit3Change, &W::SwitchMouseHook},
      {"IsAotuRun", &W::CheckEdit1, K::Flag, &W::CheckEdit1Change, &W::SwitchAutoRun},
      {"EachRestTime", &W::edState, K::Minutes, &W::edStateChange, nullptr},
      {"RestTime", &W::PickEdit1, K::Minutes, &W::PickEdit1Change, nullptr},
      {"SoundPath", &W::ButtonEdit1, K::Text, &W::ButtonEdit1Change, nullptr},
      {"LCDSize", &W::PickEdit4, K::Text, &W::PickEdit4Change, nullptr},
      {"EidolonHint", &W::CheckEdit4, K::Flag, &W::CheckEdit4Change, nullptr},
      {"BladderHint", &W::CheckEdit6, K::Flag, &W::CheckEdit6Change, nullptr},
      {"SoundHint", &W::CheckEdit5, K::Flag, &W::CheckEdit5Change, nullptr},
      {"ForceRest", &W::CheckEdit7, K::Flag, &W::CheckEdit7Change, nullptr},
      {"HimtText", &W::Memo1, K::Text, &W::Memo1Change, nullptr},
  };
  return rows;
}

namespace {

// The setting's control on a page, whatever its kind of editor.
template <class F>
decltype(auto) OnControl(TfmWebStyle& page, const TSettingRow& row, F&& f) {
  return std::visit([&](auto member) -> decltype(auto) { return f(*(page.*member)); }, row.Edit);
}

// What the column receives from the control: its text, or "-1"/"0" for a box.
QString ValueOf(TfmWebStyle& page, const TSettingRow& row) {
  return OnControl(page, row, [](auto& control) {
    if constexpr (std::is_same_v<std::decay_t<decltype(control)>, TCheckEdit>)
      return BoolText(control.Checked());
    else
      return control.Text();
  });
}

// Gives a loaded value to the control through its ordinary setter, so its
// change handler runs as for a user's change.
void Load(TfmWebStyle& page, const TSettingRow& row, platform::Field& field) {
  OnControl(page, row, [&field](auto& control) {
    if constexpr (std::is_same_v<std::decay_t<decltype(control)>, TCheckEdit>)
      control.SetChecked(field.AsBoolean());
    else
      control.SetText(field.AsString());
  });
}

}  // namespace

void TfmWebStyle::BindHandlers() {
  for (const TSettingRow& row : SettingRows())
    OnControl(*this, row, [this, handler = row.Handler](auto& control) {
      control.OnChange = [this, handler] { (this->*handler)(); };
    });
  CheckEdit8->OnChange = [this] { CheckEdit8Change(); };
  ButtonEdit1->OnButtonClick = [this] { ButtonEdit1ButtonClick(); };
  // Clicks arrive through the toolkit's signals: errors are reported here
  // rather than thrown through it.
  const auto bind = [this](QAbstractButton* b, void (TfmWebStyle::*handler)()) {
    connect(b, &QAbstractButton::clicked, this,
            [this, handler] { platform::Guard([this, handler] { (this->*handler)(); }); });
  };
  bind(btnigreen, &TfmWebStyle::btnigreenClick);
  bind(SpeedButton1, &TfmWebStyle::SpeedButton1Click);
  bind(SpeedButton2, &TfmWebStyle::SpeedButton2Click);
  bind(SpeedButton3, &TfmWebStyle::SpeedButton3Click);
}

void TfmWebStyle::SetHooks(TCPKeyHook* key, TCPMouseHook* mouse) {
  keyHook_ = key;
  mouseHook_ = mouse;
}

// A hook refused because neither the counting service nor the input devices
// can be reached (a Wayland session without the service) counts nothing: the
// page says so instead of showing figures that only look counted. The box's
// tooltip tells which way keys and pointer are counted.
void TfmWebStyle::ShowInputNote() {
  const bool unreadable = (keyHook_ && CheckEdit2->Checked() && keyHook_->DevicesUnreadable()) ||
                          (mouseHook_ && CheckEdit3->Checked() && mouseHook_->DevicesUnreadable());
  labInput->setVisible(unreadable);
  const THookWay key = keyHook_ ? keyHook_->InputWay() : THookWay::Nothing;
  const THookWay mouse = mouseHook_ ? mouseHook_->InputWay() : THookWay::Nothing;
  const QString way = key == mouse ? QStringLiteral("键盘和鼠标：") + InputWayText(key)
                                   : QStringLiteral("键盘：") + InputWayText(key) +
                                         QStringLiteral("\n鼠标：") + InputWayText(mouse);
  for (QWidget* w : {static_cast<QWidget*>(Label15), static_cast<QWidget*>(labKey),
                     static_cast<QWidget*>(labMouse), static_cast<QWidget*>(labMove)})
    w->setToolTip(way);
}

const TSettingRow& TfmWebStyle::RowOf(void (TfmWebStyle::*handler)()) const {
  for (const TSettingRow& row : SettingRows())
    if (row.Handler == handler) return row;
  throw platform::Error(QStringLiteral("设置项没有对应的处理程序。"));
}

void TfmWebStyle::SettingChanged(const TSettingRow& row) {
  const QString value = ValueOf(*this, row);
  // A minutes field that does not hold whole minutes is neither written nor
  // enables Apply.
  if (row.Kind == TSettingKind::Minutes && !ParseMinutes(value)) return;
  WriteSetting(QString::fromLatin1(row.Column), value);
  btnigreen->setEnabled(true);
  if (row.Further) (this->*row.Further)();
}

void TfmWebStyle::edOccupationChange() {
  SettingChanged(RowOf(&TfmWebStyle::edOccupationChange));
}
void TfmWebStyle::PickEdit3Change() {
  SettingChanged(RowOf(&TfmWebStyle::PickEdit3Change));
}
void TfmWebStyle::edStateChange() {
  SettingChanged(RowOf(&TfmWebStyle::edStateChange));
}
void TfmWebStyle::PickEdit1Change() {
  SettingChanged(RowOf(&TfmWebStyle::PickEdit1Change));
}
void TfmWebStyle::CheckEdit2Change() {
  SettingChanged(RowOf(&TfmWebStyle::CheckEdit2Change));
}
void TfmWebStyle::CheckEdit3Change() {
  SettingChanged(RowOf(&TfmWebStyle::CheckEdit3Change));
}
void TfmWebStyle::CheckEdit1Change() {
  SettingChanged(RowOf(&TfmWebStyle::CheckEdit1Change));
}
void TfmWebStyle::ButtonEdit1Change() {
  SettingChanged(RowOf(&TfmWebStyle::ButtonEdit1Change));
}
void TfmWebStyle::Memo1Change() {
  SettingChanged(RowOf(&TfmWebStyle::Memo1Change));
}
void TfmWebStyle::PickEdit4Change() {
  SettingChanged(RowOf(&TfmWebStyle::PickEdit4Change));
}
void TfmWebStyle::CheckEdit4Change() {
  SettingChanged(RowOf(&TfmWebStyle::CheckEdit4Change));
}
void TfmWebStyle::CheckEdit5Change() {
  SettingChanged(RowOf(&TfmWebStyle::CheckEdit5Change));
}
void TfmWebStyle::CheckEdit6Change() {
  SettingChanged(RowOf(&TfmWebStyle::CheckEdit6Change));
}
void TfmWebStyle::CheckEdit7Change() {
  SettingChanged(RowOf(&TfmWebStyle::CheckEdit7Change));
}

void TfmWebStyle::CheckEdit8Change() {
  if (userOptions_ && !loadingOptions_) userOptions_->SetHoldWhenQuiet(CheckEdit8->Checked());
}

void TfmWebStyle::ApplySchemeRule() {
  const bool smart = PickEdit3->Text() == texts::kSmartScheme;
  edState->setEnabled(!smart);
  PickEdit1->setEnabled(!smart);
  edOccupation->setEnabled(smart);
}

// The counters keep their values while a hook is stopped.
void TfmWebStyle::SwitchKeyHook() {
  if (keyHook_) CheckEdit2->Checked() ? keyHook_->Start() : keyHook_->Stop();
  ShowInputNote();
}

void TfmWebStyle::SwitchMouseHook() {
  if (mouseHook_) CheckEdit3->Checked() ? mouseHook_->Start() : mouseHook_->Stop();
  ShowInputNote();
}

void TfmWebStyle::SwitchAutoRun() {
  CheckEdit1->Checked() ? AutoRunOn() : AutoRunOff();
}

void TfmWebStyle::btnigreenClick() {
  btnigreen->setEnabled(false);
  if (!AskYesNo(QStringLiteral("设置已改变"), QStringLiteral("是否开始一次新的计时？"))) return;
  TRestEngine& engine = TheRestEngine();
  const QString minutes = engine.WorkIntervalMinutes();
  engine.Host().ShowBalloon(texts::kBalloonTitle, texts::NextRestIn(minutes),
                            TRestEngine::kBalloonInfo, TRestEngine::kBalloonSeconds);
  RunState.IsWorking = true;
}

void TfmWebStyle::ButtonEdit1ButtonClick() {
  if (OpenDialog.Execute(pnForm->window())) ButtonEdit1->SetText(OpenDialog.FileName);
}

void TfmWebStyle::SpeedButton1Click() {
  TheRestEngine().Host().ShowBalloon(texts::kBalloonTitle,
                                     Memo1->Text() + QLatin1Char('\r') + texts::kRestFor +
                                         QStringLiteral("15") + texts::kMinutesEnd,
                                     TRestEngine::kBalloonInfo, TRestEngine::kBalloonSeconds);
}

void TfmWebStyle::SpeedButton2Click() {
  TRestEngine& engine = TheRestEngine();
  engine.StartRestAnimation();
  const std::uint32_t start = platform::GetTickCount();
  engine.Host().ShowBalloon(texts::kBalloonTitle, QStringLiteral("当您休息的时间，这里就播放动画."),
                            TRestEngine::kBalloonInfo, TRestEngine::kBalloonSeconds);
  {
    // Everything goes on during the wait (timers, hook messages, clicks, a
    // further test); the wake-up lets it look at the clock without spinning.
    QTimer wake;
    wake.start(20);
    while (static_cast<std::uint32_t>(platform::GetTickCount() - start) < 10000u)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  engine.StopRestAnimation();
}

void TfmWebStyle::SpeedButton3Click() {
  TheRestEngine().PlayReminderSound();
}

void TfmWebStyle::TimerSaveTimer() {
  SaveTodayStat();
  if (RestEngine) RestEngine->IdleCheck();
}

void TfmWebStyle::SaveTodayStat() {
  stats::SaveTodayStat();
}

int TfmWebStyle::SmartWorkMinutes() {
  return RestEngine ? RestEngine->SmartWorkMinutes() : 0;
}

void TfmWebStyle::LoadSettings() {
  if (userOptions_) {
    loadingOptions_ = true;
    CheckEdit8->SetChecked(userOptions_->HoldWhenQuiet());
    loadingOptions_ = false;
  }
  // Without a data module (a main window tried on its own) there is no row to
  // read; a data module whose database cannot be read fails below.
  if (!FrmDM) return;
  // Freed on every way out, also when a column is missing.
  platform::DataSet query(&FrmDM->ADOConnection);
  query.SetCommandText(QStringLiteral("select * from setting"));
  query.Open();
  query.First();
  // Each value reaches its control before the next column is read.
  for (const TSettingRow& row : SettingRows())
    Load(*this, row, query.FieldByName(QString::fromLatin1(row.Column)));
  query.Close();
}

void TfmWebStyle::AutoRunOn() {
  try {
    platform::AutostartStore& store = platform::GetAutostart();
    if (store.Read(AutoRunName()) != platform::GetSystem().ExePath()) WriteAutoRunPath();
  } catch (...) {
    // Autostart errors are dropped: the box keeps saying on.
  }
}

void TfmWebStyle::WriteAutoRunPath() {
  try {
    platform::GetAutostart().Write(AutoRunName(), platform::GetSystem().ExePath());
  } catch (...) {
  }
}

void TfmWebStyle::AutoRunOff() {
  try {
    platform::GetAutostart().Delete(AutoRunName());
  } catch (...) {
  }
}
