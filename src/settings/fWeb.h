#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <span>
#include <variant>

#include "monitor/Counters.h"
#include "platform/core/Timer.h"
#include "reminder/RestEngine.h"
#include "widgets/Widgets.h"

// The standard open-file dialog of the page: a filter in the form
// "description|pattern" and, after a confirmed Execute, the chosen FileName.
class TOpenDialog {
 public:
  QString Filter;
  QString FileName;
  // The filter as the toolkit's dialog takes it: the description, with the
  // pattern in parentheses unless the description already ends with it.
  QString ToolkitFilter() const;
  // Shows the dialog; true when the user confirmed a file.
  bool Execute(QWidget* parent);
  // Replaces the real dialog (tests): sets FileName and gives true to confirm.
  std::function<bool(TOpenDialog&)> Runner;
};

class TfmWebStyle;
class TUserOptions;
class TCPKeyHook;
class TCPMouseHook;

// What a setting's column holds and how its control gives it: any text, whole
// minutes (a change that is not one writes nothing), or a check box ("-1"/"0").
enum class TSettingKind { Text, Minutes, Flag };

// One setting: its column, the page's control that edits it, the kind of value,
// the change handler bound to the control and the handler's further step
// (nullptr for none). The rows stand in the order the load reads them.
struct TSettingRow {
  using Control = std::variant<TPickEdit * TfmWebStyle::*, TCheckEdit * TfmWebStyle::*,
                               TButtonEdit * TfmWebStyle::*, TMemo * TfmWebStyle::*>;
  const char* Column;
  Control Edit;
  TSettingKind Kind;
  void (TfmWebStyle::*Handler)();
  void (TfmWebStyle::*Further)();
};

// The settings page. The window is never shown: its pnForm travels into the
// main window's page host. Its controls are the live settings of the program:
// the rest engine reads them through IRestSettings, the counters write their
// labels through ICounterLabels, and every change is written through to the
// Setting row at once.
class TfmWebStyle : public QWidget, public IRestSettings, public ICounterLabels {
  Q_OBJECT
 public:
  explicit TfmWebStyle(QWidget* parent = nullptr);
  ~TfmWebStyle() override;

  QFrame* pnForm;
  TStyleController* StyleController;

  // Settings.
  TPickEdit* PickEdit4;
  TCheckEdit* CheckEdit2;
  TCheckEdit* CheckEdit3;
  TCheckEdit* CheckEdit1;
  TCheckEdit* CheckEdit7;
  TPickEdit* PickEdit3;
  TPickEdit* edOccupation;
  TPickEdit* edState;
  TPickEdit* PickEdit1;
  TCheckEdit* CheckEdit6;
  TCheckEdit* CheckEdit4;
  TCheckEdit* CheckEdit5;
  TButtonEdit* ButtonEdit1;
  TMemo* Memo1;
  // Kept in the user's options file, not in the Setting row.
  TCheckEdit* CheckEdit8;

  // Buttons.
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QToolButton* SpeedButton3;
  TBitBtn* btnigreen;
  TBitBtn* btnClose;

  // Labels.
  QLabel* Label2;
  QLabel* Label18;
  QLabel* Label19;
  QLabel* Label3;
  QLabel* Label10;
  QLabel* Label5;
  QLabel* Label12;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label6;
  QLabel* Label4;
  QLabel* Label7;
  QLabel* Label15;
  QLabel* Label8;
  QLabel* Label1;
  QLabel* Label9;
  QLabel* labKey;
  QLabel* Label16;
  QLabel* labMouse;
  QLabel* Label17;
  QLabel* labMove;
  QLabel* Label11;
  QLabel* Label20;
  QLabel* Label21;
  QLabel* Label22;
  // Shown while the desktop's keys and pointer cannot be counted.
  QLabel* labInput;

  // Decoration.
  TShape* Shape1;
  TShape* Shape2;
  TShape* Shape3;
  TShape* Shape4;
  TShape* Shape5;
  TShape* Shape6;
  TShape* Shape7;
  TShape* Shape8;
  TShape* Shape9;
  TShape* Shape10;
  QLabel* Image1;

  TOpenDialog OpenDialog;
  platform::Timer TimerSave;

  // Asks a Yes/No question; true for Yes. Defaults to a message box without an
  // icon; tests put their own answer here.
  std::function<bool(const QString& title, const QString& text)> AskYesNo;

  // Change handlers.
  void edOccupationChange();
  void PickEdit3Change();
  void edStateChange();
  void PickEdit1Change();
  void CheckEdit2Change();
  void CheckEdit3Change();
  void CheckEdit1Change();
  void ButtonEdit1Change();
  void Memo1Change();
  void PickEdit4Change();
  void CheckEdit4Change();
  void CheckEdit5Change();
  void CheckEdit6Change();
  void CheckEdit7Change();
  // Writes the user's options file; neither the Setting row nor Apply.
  void CheckEdit8Change();
  // Buttons and timer.
  void btnigreenClick();
  void ButtonEdit1ButtonClick();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void TimerSaveTimer();

  // Fills the controls from the Setting row; each value goes through the
  // control's setter, so its change handler runs as for a user's change.
  // Does nothing while there is no data module.
  void LoadSettings();
  void AutoRunOn();
  void AutoRunOff();
  void WriteAutoRunPath();
  int SmartWorkMinutes();
  // Adds this run's activity to today's statistics row.
  void SaveTodayStat();

  // The autostart value's name.
  static QString AutoRunName() { return QStringLiteral("Morvane"); }
  // The 14 settings, in the order the load reads them.
  static std::span<const TSettingRow> SettingRows();

  // The hook components the statistics boxes start and stop (either may be
  // nullptr: that box then only writes its column).
  void SetHooks(TCPKeyHook* key, TCPMouseHook* mouse);
  // Where the settings outside the Setting row live (nullptr: nowhere; the
  // boxes of those settings then stay as the user leaves them).
  void SetUserOptions(TUserOptions* options) { userOptions_ = options; }
  // Shows or hides labInput after the hooks were started.
  void ShowInputNote();

  // IRestSettings.
  QString PickEdit3Text() override { return PickEdit3->Text(); }
  QString edOccupationText() override { return edOccupation->Text(); }
  QStringList edOccupationItems() override { return edOccupation->Items(); }
  QString edStateText() override { return edState->Text(); }
  void SetEdStateText(const QString& text) override { edState->SetText(text); }
  QString PickEdit1Text() override { return PickEdit1->Text(); }
  void SetPickEdit1Text(const QString& text) override { PickEdit1->SetText(text); }
  bool CheckEdit4Checked() override { return CheckEdit4->Checked(); }
  bool CheckEdit5Checked() override { return CheckEdit5->Checked(); }
  bool CheckEdit6Checked() override { return CheckEdit6->Checked(); }
  QString ButtonEdit1Text() override { return ButtonEdit1->Text(); }
  QString Memo1Text() override { return Memo1->Text(); }
  bool CheckEdit8Checked() override { return CheckEdit8->Checked(); }
  void SetLabel1(const QString& text) override { Label1->setText(text); }
  void SetLabel20(const QString& text) override { Label20->setText(text); }
  void SetLabel22(const QString& text) override { Label22->setText(text); }

  // ICounterLabels.
  void SetLabKey(const QString& text) override { labKey->setText(text); }
  void SetLabMouse(const QString& text) override { labMouse->setText(text); }
  void SetLabMove(const QString& text) override { labMove->setText(text); }

 private:
  void CreateControls();
  void BindHandlers();
  void SetTabOrder();
  // Every change handler: the value, the write, Apply enabled, the further step.
  void SettingChanged(const TSettingRow& row);
  const TSettingRow& RowOf(void (TfmWebStyle::*handler)()) const;
  // Further steps.
  void ApplySchemeRule();
  void SwitchKeyHook();
  void SwitchMouseHook();
  void SwitchAutoRun();

  TCPKeyHook* keyHook_ = nullptr;
  TCPMouseHook* mouseHook_ = nullptr;
  TUserOptions* userOptions_ = nullptr;
  bool loadingOptions_ = false;
};

extern TfmWebStyle* fmWebStyle;
