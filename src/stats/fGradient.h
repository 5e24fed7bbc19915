#pragma once

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "platform/db/DataSet.h"
#include "widgets/BarChart.h"
#include "widgets/BitBtn.h"
#include "widgets/DataGrid.h"
#include "widgets/DateEdit.h"
#include "widgets/PickEdit.h"
#include "widgets/StyleController.h"

// The statistics report page: the stored daily totals summed by day, month or
// year between two dates. The window is never shown: its pnForm travels into
// the main window's page host.
//
// Right of "确定" the page has two more controls: "图表" switches the grid's
// place between the grid and a chart of the same rows, "导出" writes the rows to
// a CSV file or saves the chart as a picture.
class TfmGradient : public QWidget {
  Q_OBJECT
 public:
  // connection: where the report runs. charts: makes the chart view (the chart
  // library is loaded on first use); empty, the chart's place says that no
  // chart can be shown.
  explicit TfmGradient(platform::Connection* connection,
                       widgets::BarChartMaker charts = widgets::BarChartMaker(),
                       QWidget* parent = nullptr);
  ~TfmGradient() override;

  // Grid columns, left to right.
  enum {
    DBGrid1Date,
    DBGrid1Ckey,
    DBGrid1CMouse,
    DBGrid1MoveMouse,
    DBGrid1ActiveTime,
    DBGrid1RestTime
  };

  QFrame* pnForm;
  QLabel* Label14;
  TDateEdit* DateEdit1;
  QLabel* Label1;
  TDateEdit* DateEdit2;
  TPickEdit* PickEdit3;
  TBitBtn* BitBtn1;
  TDataGrid* DBGrid1;
  QToolButton* btnChart;
  QToolButton* btnExport;
  QAction* actExportCsv;
  QAction* actSavePicture;
  // The chart's place: over the grid's, shown instead of it.
  QWidget* pnChart;
  QComboBox* cbMeasure;
  QLabel* labChartNote;  // why there is no chart (no result yet, no rows)
  platform::DataSet AdoSet;
  platform::DataSource DSSet;

  // The editors take their look from the settings page's edit style.
  void SetStyleController(TStyleController* style);

  void FormCreate();
  void BitBtn1Click();
  void AdoSetactivetimeGetText(platform::Field& Sender, QString& Text, bool DisplayText);
  void AdoSetMoveMouseGetText(platform::Field& Sender, QString& Text, bool DisplayText);

  // The report statement for a grouping (0 by day, 1 by month, 2 by year).
  static QString ReportStatement(int grouping, const QDate& start, const QDate& end);

  void btnChartClick(bool on);
  bool ChartShown() const;
  // The chart view, once made (null before the chart was first shown).
  TBarChartView* ChartView() const { return chartView_; }
  void actExportCsvClick();
  void actSavePictureClick();
  // Asks for the file to write: (caption, suggested name, filter) -> path, empty
  // when the user cancels. A file dialog unless set otherwise.
  std::function<QString(const QString&, const QString&, const QString&)> AskSaveFileName;

 private:
  void DSSetDataChange();
  void RefreshChart();
  QString SuggestedName(const QString& suffix) const;
  bool refreshing_ = false;
  QPointer<QFrame> form_;
  widgets::BarChartMaker charts_;
  TBarChartView* chartView_ = nullptr;
  // The grouping and dates of the rows shown (those of the last "确定").
  int shownGrouping_ = 0;
  QDate shownStart_, shownEnd_;
};

extern TfmGradient* fmGradient;
