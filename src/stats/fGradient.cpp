#include "stats/fGradient.h"

#include "widgets/PagePanel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include "monitor/Counters.h"
#include "monitor/Texts.h"
#include "platform/core/Clock.h"
#include "platform/core/Errors.h"
#include "reminder/RestEngine.h"
#include "stats/Report.h"
#include "stats/ReportChart.h"
#include "stats/ReportExport.h"

TfmGradient* fmGradient = nullptr;

namespace {

// The report's labels keep the small box the layout gives them.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
  QLabel* l = widgets::PageLabel(parent, name, text, x, y);
  l->resize(12, 12);
  return l;
}

}  // namespace

TfmGradient::TfmGradient(platform::Connection* connection, widgets::BarChartMaker charts,
                         QWidget* parent)
    : QWidget(parent),
      pnForm(new QFrame(this)),
      AdoSet(connection),
      form_(pnForm),
      charts_(std::move(charts)) {
  setObjectName(QStringLiteral("fmGradient"));
  setWindowTitle(QStringLiteral("fmGradient"));
  SetupPagePanel(pnForm);

  Label14 = MakeLabel(pnForm, "Label14", QStringLiteral("从"), 23, 28);
  DateEdit1 = new TDateEdit(pnForm);
  DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
  DateEdit1->setGeometry(40, 24, 121, DateEdit1->height());
  Label1 = MakeLabel(pnForm, "Label1", QStringLiteral("到"), 170, 28);
  DateEdit2 = new TDateEdit(pnForm);
  DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
  DateEdit2->setGeometry(192, 24, 121, DateEdit2->height());
  PickEdit3 = new TPickEdit(TPickEdit::Mode::PickOnly, pnForm);
  PickEdit3->setObjectName(QStringLiteral("PickEdit3"));
  PickEdit3->setGeometry(357, 22, 120, PickEdit3->height());
  PickEdit3->SetItems(
      {QStringLiteral("按天统计"), QStringLiteral("按月统计"), QStringLiteral("按年统计")});
  PickEdit3->SetDropDownRows(10);
  for (TDateEdit* d : {DateEdit1, DateEdit2}) {
    d->setFont(widgets::PageFont());
    d->SetColor(widgets::PageGround());
  }
  PickEdit3->setFont(widgets::PageFont());
  PickEdit3->SetColor(widgets::DefaultEditFill());

  BitBtn1 = new TBitBtn(TBitBtn::Kind::OK, QStringLiteral("确定"), pnForm);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(496, 19, 75, 26);

  DBGrid1 = new TDataGrid(pnForm);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(16, 56, 593, 313);

  // Right of "确定", in what the main window's page host shows of the panel's
  // last 54 pixels (it cuts the panel at 622): the chart switch and the export.
  btnChart = new QToolButton(pnForm);
  btnChart->setObjectName(QStringLiteral("btnChart"));
  btnChart->setText(QStringLiteral("图表"));
  btnChart->setToolTip(QStringLiteral("在表格与图表之间切换"));
  btnChart->setCheckable(true);
  btnChart->setGeometry(572, 19, 24, 26);
  btnExport = new QToolButton(pnForm);
  btnExport->setObjectName(QStringLiteral("btnExport"));
  btnExport->setText(QStringLiteral("导出"));
  btnExport->setToolTip(QStringLiteral("导出表格 (CSV) 或保存图表 (PNG)"));
  btnExport->setPopupMode(QToolButton::InstantPopup);
  btnExport->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  btnExport->setGeometry(597, 19, 24, 26);
  auto* exportMenu = new QMenu(btnExport);
  actExportCsv = exportMenu->addAction(QStringLiteral("导出表格 (CSV)..."));
  actSavePicture = exportMenu->addAction(QStringLiteral("保存图表 (PNG)..."));
  btnExport->setMenu(exportMenu);
  for (QToolButton* b : {btnChart, btnExport}) {
    b->setFont(widgets::PageFont());
    b->setAutoRaise(false);
  }

  // The chart's place lies over the grid's: a picker of what to show, then the
  // chart, or a line saying why there is none.
  pnChart = new QWidget(pnForm);
  pnChart->setObjectName(QStringLiteral("pnChart"));
  pnChart->setGeometry(DBGrid1->geometry());
  pnChart->setVisible(false);
  auto* chartLayout = new QVBoxLayout(pnChart);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  chartLayout->setSpacing(2);
  auto* pickRow = new QHBoxLayout;
  auto* measureLabel = new QLabel(QStringLiteral("显示"), pnChart);
  measureLabel->setFont(widgets::PageFont());
  cbMeasure = new QComboBox(pnChart);
  cbMeasure->setObjectName(QStringLiteral("cbMeasure"));
  cbMeasure->setFont(widgets::PageFont());
  cbMeasure->addItems(stats::ChartMeasureNames());
  pickRow->addWidget(measureLabel);
  pickRow->addWidget(cbMeasure);
  pickRow->addStretch(1);
  chartLayout->addLayout(pickRow);
  labChartNote = new QLabel(pnChart);
  labChartNote->setObjectName(QStringLiteral("labChartNote"));
  labChartNote->setAlignment(Qt::AlignCenter);
  labChartNote->setWordWrap(true);
  labChartNote->setFont(widgets::PageFont());
  chartLayout->addWidget(labChartNote, 1);

  setTabOrder(DateEdit1, DateEdit2);
  setTabOrder(DateEdit2, PickEdit3);
  setTabOrder(PickEdit3, BitBtn1);
  setTabOrder(BitBtn1, DBGrid1);
  setTabOrder(DBGrid1, btnChart);
  setTabOrder(btnChart, btnExport);

  // The report's fields, declared by name and type: the statement must bring them.
  stats::DeclareReportFields(AdoSet);
  AdoSet.FieldByName(QStringLiteral("MoveMouse")).OnGetText =
      [this](platform::Field& s, QString& t, bool d) { AdoSetMoveMouseGetText(s, t, d); };
  for (const char* name : {"activetime", "resttime"})
    AdoSet.FieldByName(QLatin1String(name)).OnGetText =
        [this](platform::Field& s, QString& t, bool d) { AdoSetactivetimeGetText(s, t, d); };
  DBGrid1->SetColumns(stats::ReportColumns(AdoSet));
  DSSet.OnDataChange = [this] { DSSetDataChange(); };
  DSSet.SetDataSet(&AdoSet);

  // A click's error goes to the default handler here, not through the toolkit.
  connect(BitBtn1, &QPushButton::clicked, this,
          [this] { platform::Guard([this] { BitBtn1Click(); }); });
  connect(btnChart, &QToolButton::toggled, this,
          [this](bool on) { platform::Guard([this, on] { btnChartClick(on); }); });
  connect(cbMeasure, &QComboBox::currentIndexChanged, this,
          [this] { platform::Guard([this] { RefreshChart(); }); });
  connect(actExportCsv, &QAction::triggered, this,
          [this] { platform::Guard([this] { actExportCsvClick(); }); });
  connect(actSavePicture, &QAction::triggered, this,
          [this] { platform::Guard([this] { actSavePictureClick(); }); });
  AskSaveFileName = [this](const QString& caption, const QString& name, const QString& filter) {
    return QFileDialog::getSaveFileName(pnForm, caption, name, filter);
  };
  FormCreate();
}

TfmGradient::~TfmGradient() {
  // The panel may live in the main window's page host by now: it goes with the
  // page, and the data set no longer tells a grid that may be gone.
  DSSet.OnDataChange = nullptr;
  DSSet.SetDataSet(nullptr);
  delete form_.data();
}

void TfmGradient::SetStyleController(TStyleController* style) {
  DateEdit1->SetStyleController(style);
  DateEdit2->SetStyleController(style);
  PickEdit3->SetStyleController(style);
}

void TfmGradient::FormCreate() {
  const QDate today = platform::GetClock().Now().date();
  DateEdit2->SetDate(today);
  // Qt keeps the day of the month, or takes the shorter month's last day.
  DateEdit1->SetDate(today.addMonths(-1));
  PickEdit3->SetText(PickEdit3->Items().first());
}

QString TfmGradient::ReportStatement(int grouping, const QDate& start, const QDate& end) {
  return stats::ReportStatement(grouping, start, end);
}

void TfmGradient::BitBtn1Click() {
  const QString sql = ReportStatement(PickEdit3->ItemIndex(), DateEdit1->Date(), DateEdit2->Date());
  shownGrouping_ = PickEdit3->ItemIndex();
  shownStart_ = DateEdit1->Date();
  shownEnd_ = DateEdit2->Date();
  AdoSet.Close();
  AdoSet.SetCommandText(sql);
  AdoSet.Open();
}

void TfmGradient::AdoSetactivetimeGetText(platform::Field& Sender, QString& Text, bool) {
  Text = stats::HmsText(Sender.AsFloat());
}

void TfmGradient::AdoSetMoveMouseGetText(platform::Field& Sender, QString& Text, bool) {
  Text = stats::MetresText(Sender.AsFloat());
}

void TfmGradient::DSSetDataChange() {
  // Reading the rows moves the data set, which tells us again: once is enough.
  if (refreshing_) return;
  refreshing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{refreshing_};
  if (!AdoSet.Active()) {
    DBGrid1->Clear();
    RefreshChart();
    return;
  }
  if (AdoSet.GetState() != platform::DataSet::State::Browse) return;
  DBGrid1->SetData(stats::ReadRows(AdoSet));
  RefreshChart();
}

bool TfmGradient::ChartShown() const {
  return btnChart->isChecked();
}

void TfmGradient::btnChartClick(bool on) {
  if (btnChart->isChecked() != on) btnChart->setChecked(on);  // toggles back into here
  DBGrid1->setVisible(!on);
  pnChart->setVisible(on);
  btnChart->setText(on ? QStringLiteral("表格") : QStringLiteral("图表"));
  RefreshChart();
}

// The chart follows the grid: whenever the rows change, and when it shows.
void TfmGradient::RefreshChart() {
  if (!ChartShown()) return;
  QString note;
  if (!AdoSet.Active())
    note = QStringLiteral("请选择时间段后按“确定”，这里显示统计图表。");
  else if (DBGrid1->RowCount() == 0)
    note = QStringLiteral("所选时间段内没有统计数据。");
  if (note.isEmpty() && !chartView_) {
    if (charts_) chartView_ = charts_(pnChart);
    if (chartView_) {
      chartView_->setObjectName(QStringLiteral("ChartView"));
      static_cast<QVBoxLayout*>(pnChart->layout())->addWidget(chartView_, 1);
    } else {
      note = QStringLiteral("图表组件无法加载，只能显示表格。");
    }
  }
  labChartNote->setText(note);
  labChartNote->setVisible(!note.isEmpty());
  if (chartView_) chartView_->setVisible(note.isEmpty());
  if (!note.isEmpty() || !chartView_) return;
  pnChart->layout()->activate();  // the view sizes the chart to its width
  chartView_->SetData(
      stats::ReportChart(DBGrid1->Columns(), DBGrid1->Data(), shownGrouping_,
                         static_cast<stats::ChartMeasure>(cbMeasure->currentIndex())));
}

QString TfmGradient::SuggestedName(const QString& suffix) const {
  static const char* kGroups[] = {"按天", "按月", "按年"};
  return QStringLiteral("统计_%1_%2_%3.%4")
      .arg(
          QString::fromUtf8(kGroups[shownGrouping_ < 0 || shownGrouping_ > 2 ? 0 : shownGrouping_]),
          shownStart_.toString(QStringLiteral("yyyyMMdd")),
          shownEnd_.toString(QStringLiteral("yyyyMMdd")), suffix);
}

void TfmGradient::actExportCsvClick() {
  if (!AdoSet.Active()) throw platform::Error(QStringLiteral("请先按“确定”生成报表，再导出。"));
  const QString path =
      AskSaveFileName(QStringLiteral("导出表格"), SuggestedName(QStringLiteral("csv")),
                      QStringLiteral("CSV 文件 (*.csv)"));
  if (path.isEmpty()) return;
  stats::WriteReportCsv(path, DBGrid1->Columns(), DBGrid1->Data());
}

void TfmGradient::actSavePictureClick() {
  if (!AdoSet.Active() || DBGrid1->RowCount() == 0)
    throw platform::Error(QStringLiteral("没有可保存的图表：请先按“确定”生成有数据的报表。"));
  // The picture is of the chart as it shows: show it first.
  btnChartClick(true);
  if (!chartView_) throw platform::Error(QStringLiteral("图表组件无法加载，无法保存图表。"));
  const QString path =
      AskSaveFileName(QStringLiteral("保存图表"), SuggestedName(QStringLiteral("png")),
                      QStringLiteral("PNG 图片 (*.png)"));
  if (path.isEmpty()) return;
  if (!chartView_->Picture().save(path, "PNG"))
    throw platform::Error(QStringLiteral("无法写入文件 %1。").arg(path));
}
