// The report's chart: made from the grid's own rows, following "确定", and the
// chart library's view.
#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QToolTip>

#include "bench/db/BenchData.h"
#include "monitor/Counters.h"
#include "reminder/RestEngine.h"
#include "stats/Report.h"
#include "stats/ReportChart.h"
#include "unit/stats/ReportFixture.h"

namespace {

using stats::ChartMeasure;

const ChartMeasure kMeasures[] = {ChartMeasure::Keys,     ChartMeasure::Clicks,
                                  ChartMeasure::Travel,   ChartMeasure::WorkTime,
                                  ChartMeasure::RestTime, ChartMeasure::WorkAndRest};

// The grid's columns a measure draws.
QList<int> ColumnsOf(ChartMeasure m) {
  switch (m) {
    case ChartMeasure::Keys:
      return {TfmGradient::DBGrid1Ckey};
    case ChartMeasure::Clicks:
      return {TfmGradient::DBGrid1CMouse};
    case ChartMeasure::Travel:
      return {TfmGradient::DBGrid1MoveMouse};
    case ChartMeasure::WorkTime:
      return {TfmGradient::DBGrid1ActiveTime};
    case ChartMeasure::RestTime:
      return {TfmGradient::DBGrid1RestTime};
    case ChartMeasure::WorkAndRest:
      return {TfmGradient::DBGrid1ActiveTime, TfmGradient::DBGrid1RestTime};
  }
  return {};
}

// A bar's value written the way the grid writes its cell: counts as numbers,
// travel in metres with two decimals, times (hours on the axis) as h/min/s.
QString AsTheGridWrites(int column, double value) {
  switch (column) {
    case TfmGradient::DBGrid1MoveMouse:
      return TwoDecimalsText(value);
    case TfmGradient::DBGrid1ActiveTime:
    case TfmGradient::DBGrid1RestTime:
      return TRestEngine::FormatHms(qRound64(value * 3600.0));
    default:
      return widgets::PlainText(value);
  }
}

// The chart shows the grid's rows, oldest first, each bar as its cell reads.
void ExpectChartOfGrid(const TBarChartData& chart, const TDataGrid& grid, ChartMeasure m) {
  const QList<int> columns = ColumnsOf(m);
  const int n = grid.RowCount();
  ASSERT_EQ(chart.Groups.size(), n);
  ASSERT_EQ(chart.Values.size(), columns.size());
  ASSERT_EQ(chart.ToolTips.size(), n);
  for (int i = 0; i < n; ++i) {
    const int row = n - 1 - i;
    EXPECT_EQ(chart.Groups[i], grid.CellText(row, 0)) << i;
    QString tip = grid.CellText(row, 0);
    for (int s = 0; s < columns.size(); ++s) {
      ASSERT_EQ(chart.Values[s].size(), n);
      EXPECT_EQ(AsTheGridWrites(columns[s], chart.Values[s][i]), grid.CellText(row, columns[s]))
          << "group " << chart.Groups[i].toStdString() << ", set " << s;
      tip += QLatin1Char('\n') + grid.Columns()[columns[s]].Caption + QStringLiteral("：") +
             grid.CellText(row, columns[s]);
    }
    EXPECT_EQ(chart.ToolTips[i], tip);
  }
}

struct SeriesCase {
  const char* name;
  QDate start;
  QDate end;
  int grouping;
  QStringList groups;  // oldest first
};

class ChartSeries : public Report, public ::testing::WithParamInterface<SeriesCase> {};

TEST_P(ChartSeries, AreTheGridsRowsOldestFirst) {
  const SeriesCase& c = GetParam();
  Run(c.start, c.end, c.grouping);
  ASSERT_TRUE(fakes.errors.shown.isEmpty()) << fakes.errors.shown.join('\n').toStdString();
  for (ChartMeasure m : kMeasures) {
    SCOPED_TRACE(static_cast<int>(m));
    const TBarChartData chart =
        stats::ReportChart(page->DBGrid1->Columns(), page->DBGrid1->Data(), c.grouping, m);
    EXPECT_EQ(chart.Groups, c.groups);
    ExpectChartOfGrid(chart, *page->DBGrid1, m);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChartSeries,
    ::testing::Values(
        // A row at 23:59:59, two at midnight, a day without rows.
        SeriesCase{"DaysWithMidnightRows",
                   QDate(2024, 1, 4),
                   QDate(2024, 1, 8),
                   stats::kByDay,
                   {"2024-01-04", "2024-01-05", "2024-01-06", "2024-01-08"}},
        // The midnight after the end date is a group of its own.
        SeriesCase{"OneDayAndTheMidnightAfterIt",
                   QDate(2024, 1, 5),
                   QDate(2024, 1, 5),
                   stats::kByDay,
                   {"2024-01-05", "2024-01-06"}},
        // Starts and ends in the middle of months: the first and last months
        // hold only the days inside.
        SeriesCase{"MonthsFromMidMonthToMidMonth",
                   QDate(2024, 1, 5),
                   QDate(2024, 3, 10),
                   stats::kByMonth,
                   {"2024-01", "2024-02", "2024-03"}},
        SeriesCase{
            "Years", QDate(2023, 1, 1), QDate(2024, 12, 31), stats::kByYear, {"2023", "2024"}},
        SeriesCase{"Empty", QDate(2024, 1, 9), QDate(2024, 2, 13), stats::kByDay, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Report, ChartAxesInChineseWithTheGridsUnits) {
  Run(QDate(2024, 1, 5), QDate(2024, 3, 10), stats::kByMonth);
  struct Axis {
    ChartMeasure m;
    const char* values;
    QStringList sets;
  };
  const Axis axes[] = {
      {ChartMeasure::Keys, "键盘点击 (次)", {"键盘点击"}},
      {ChartMeasure::Clicks, "鼠标点击 (次)", {"鼠标点击"}},
      {ChartMeasure::Travel, "鼠标移动 (米)", {"鼠标移动 (米)"}},
      {ChartMeasure::WorkTime, "累计使用时间 (小时)", {"累计使用时间"}},
      {ChartMeasure::RestTime, "累计休息时间 (小时)", {"累计休息时间"}},
      {ChartMeasure::WorkAndRest, "时间 (小时)", {"累计使用时间", "累计休息时间"}},
  };
  for (const Axis& a : axes) {
    const TBarChartData chart =
        stats::ReportChart(page->DBGrid1->Columns(), page->DBGrid1->Data(), stats::kByMonth, a.m);
    EXPECT_EQ(chart.ValueAxisTitle, QString::fromUtf8(a.values));
    EXPECT_EQ(chart.SetNames, a.sets);
    EXPECT_EQ(chart.GroupAxisTitle, QStringLiteral("月份"));
  }
  // 3725 s of work on 2024-01-05 among the January rows: hours on the axis.
  const TBarChartData work = stats::ReportChart(page->DBGrid1->Columns(), page->DBGrid1->Data(),
                                                stats::kByMonth, ChartMeasure::WorkTime);
  EXPECT_DOUBLE_EQ(work.Values[0][0], (100 + 3625 + 300 + 400 + 500) / 3600.0);
}

// A chart view that keeps what it was given.
class RecordingChart : public TBarChartView {
 public:
  using TBarChartView::TBarChartView;
  QList<TBarChartData> given;
  void SetData(const TBarChartData& data) override { given << data; }
  QImage Picture() override {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    return image;
  }
};

class ChartPage : public Report {
 protected:
  widgets::BarChartMaker Charts() override {
    return [this](QWidget* parent) {
      ++made;
      view = new RecordingChart(parent);
      return view;
    };
  }
  void Show(bool chart) { page->btnChart->setChecked(chart); }
  QString Note() const {
    return page->labChartNote->isVisibleTo(page->pnChart) ? page->labChartNote->text() : QString();
  }
  int made = 0;
  RecordingChart* view = nullptr;
};

TEST_F(ChartPage, FollowsOKAndSaysWhyThereIsNone) {
  EXPECT_FALSE(page->pnChart->isVisibleTo(page->pnForm));
  Show(true);
  EXPECT_TRUE(page->pnChart->isVisibleTo(page->pnForm));
  EXPECT_FALSE(page->DBGrid1->isVisibleTo(page->pnForm));
  EXPECT_EQ(page->pnChart->geometry(), page->DBGrid1->geometry());
  // Nothing asked yet: no chart, and no chart library loaded for it.
  EXPECT_EQ(Note(), QStringLiteral("请选择时间段后按“确定”，这里显示统计图表。"));
  EXPECT_EQ(made, 0);

  Run(QDate(2024, 1, 4), QDate(2024, 1, 8), stats::kByDay);
  ASSERT_EQ(made, 1);
  EXPECT_EQ(Note(), QString());
  ASSERT_EQ(view->given.size(), 1);
  ExpectChartOfGrid(view->given.last(), *page->DBGrid1, ChartMeasure::Keys);

  page->cbMeasure->setCurrentIndex(static_cast<int>(ChartMeasure::WorkAndRest));
  ExpectChartOfGrid(view->given.last(), *page->DBGrid1, ChartMeasure::WorkAndRest);

  // Back to the grid, another range: the chart shown next is of that range.
  Show(false);
  EXPECT_TRUE(page->DBGrid1->isVisibleTo(page->pnForm));
  Run(QDate(2024, 1, 5), QDate(2024, 3, 10), stats::kByMonth);
  Show(true);
  EXPECT_EQ(view->given.last().Groups, (QStringList{"2024-01", "2024-02", "2024-03"}));
  EXPECT_EQ(view->given.last().GroupAxisTitle, QStringLiteral("月份"));
  ExpectChartOfGrid(view->given.last(), *page->DBGrid1, ChartMeasure::WorkAndRest);

  // The grouping box changed but not yet run: the chart stays that of the rows.
  page->PickEdit3->SetText(page->PickEdit3->Items().at(stats::kByYear));
  page->cbMeasure->setCurrentIndex(static_cast<int>(ChartMeasure::Keys));
  EXPECT_EQ(view->given.last().GroupAxisTitle, QStringLiteral("月份"));

  const int drawn = view->given.size();
  Run(QDate(2024, 1, 9), QDate(2024, 2, 13), stats::kByDay);
  EXPECT_EQ(Note(), QStringLiteral("所选时间段内没有统计数据。"));
  EXPECT_FALSE(view->isVisibleTo(page->pnChart));
  EXPECT_EQ(view->given.size(), drawn);  // no empty axes drawn

  // A failed query empties the grid: the chart says so too.
  Run(QDate(2024, 1, 4), QDate(2024, 1, 8), stats::kByDay);
  EXPECT_TRUE(view->isVisibleTo(page->pnChart));
  folder.RemoveDb();
  page->BitBtn1->click();
  EXPECT_EQ(fakes.errors.shown.size(), 1);
  EXPECT_EQ(Note(), QStringLiteral("请选择时间段后按“确定”，这里显示统计图表。"));
  EXPECT_EQ(made, 1);
}

TEST_F(Report, WithoutTheChartLibraryTheChartsPlaceSaysSo) {
  Run(QDate(2024, 1, 4), QDate(2024, 1, 8), stats::kByDay);
  page->btnChart->setChecked(true);
  EXPECT_EQ(page->labChartNote->text(), QStringLiteral("图表组件无法加载，只能显示表格。"));
  EXPECT_TRUE(fakes.errors.shown.isEmpty());
  // Saving a picture then says why it cannot.
  page->actSavePicture->trigger();
  EXPECT_EQ(fakes.errors.shown.value(0), QStringLiteral("图表组件无法加载，无法保存图表。"));
}

TEST_F(ChartPage, SavesTheChartAsAPicture) {
  QTemporaryDir out;
  QString asked;
  page->AskSaveFileName = [&](const QString&, const QString& name, const QString&) {
    asked = name;
    return out.filePath(QStringLiteral("chart.png"));
  };
  page->actSavePicture->trigger();  // nothing to draw yet
  EXPECT_EQ(fakes.errors.shown.size(), 1);
  EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("chart.png"))));

  Run(QDate(2024, 1, 4), QDate(2024, 1, 8), stats::kByDay);
  page->actSavePicture->trigger();
  EXPECT_EQ(fakes.errors.shown.size(), 1);
  EXPECT_EQ(asked, QStringLiteral("统计_按天_20240104_20240108.png"));
  EXPECT_TRUE(page->btnChart->isChecked());  // the picture is of the chart that shows
  QImage saved(out.filePath(QStringLiteral("chart.png")));
  EXPECT_EQ(saved.size(), QSize(40, 30));
  EXPECT_EQ(QColor(saved.pixel(3, 3)), QColor(Qt::darkBlue));

  page->AskSaveFileName = [&](const QString&, const QString&, const QString&) {
    return out.filePath(QStringLiteral("no-such-folder/chart.png"));
  };
  page->actSavePicture->trigger();
  EXPECT_TRUE(fakes.errors.shown.value(1).startsWith(QStringLiteral("无法写入文件")));
}

TEST(ReportPage, NewControlsRightOfOKInsideThePanel) {
  fakes::CoreFakes fakes;
  TfmGradient page(nullptr);
  const QRect ok = page.BitBtn1->geometry();
  QRect taken = ok;
  for (QWidget* w : {static_cast<QWidget*>(page.btnChart), static_cast<QWidget*>(page.btnExport)}) {
    EXPECT_EQ(w->parentWidget(), page.pnForm);
    EXPECT_GT(w->geometry().left(), taken.right()) << w->objectName().toStdString();
    EXPECT_LE(w->geometry().right(), page.pnForm->width() - 1);
    EXPECT_LT(w->geometry().bottom(), page.DBGrid1->geometry().top());
    taken = w->geometry();
  }
  EXPECT_EQ(page.btnChart->text(), QStringLiteral("图表"));
  EXPECT_EQ(page.btnExport->text(), QStringLiteral("导出"));
}

// The chart library's own view, loaded as the program loads it.
class LibraryChart : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    make = widgets::LoadBarChartLibrary(QStringLiteral(TALVENOR_CHARTS_LIBRARY), &error);
    ASSERT_TRUE(make) << error.toStdString();
  }
  fakes::CoreFakes fakes;
  widgets::BarChartMaker make;
};

TEST_F(LibraryChart, TenYearsByDayScrollWithBarsAPixelWideAtLeast) {
  TenYearsOfRows data;
  fakes.system.exePath = data.Dir() + QStringLiteral("/talvenor");
  TFrmDM dm;
  TfmGradient page(&dm.ADOConnection, make);
  page.pnForm->show();
  page.DateEdit1->SetDate(QDate(2016, 1, 1));
  page.DateEdit2->SetDate(QDate(2025, 12, 31));
  page.btnChart->setChecked(true);
  page.BitBtn1->click();
  ASSERT_TRUE(fakes.errors.shown.isEmpty()) << fakes.errors.shown.join('\n').toStdString();
  ASSERT_EQ(page.DBGrid1->RowCount(), data.Rows());
  const TBarChartData chart = stats::ReportChart(page.DBGrid1->Columns(), page.DBGrid1->Data(),
                                                 stats::kByDay, ChartMeasure::Keys);
  EXPECT_EQ(chart.Groups.first(), QStringLiteral("2016-01-01"));
  EXPECT_EQ(chart.Groups.last(), QStringLiteral("2025-12-31"));
  ExpectChartOfGrid(chart, *page.DBGrid1, ChartMeasure::Keys);

  TBarChartView* view = page.ChartView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->width(), page.DBGrid1->width());
  const QImage picture = view->Picture();
  EXPECT_GE(picture.width(), data.Rows() * TBarChartView::kMinBarPixels);
  // To be looked at: the view as it shows, and the whole picture.
  if (const QString shots = qEnvironmentVariable("STATS_SHOTS"); !shots.isEmpty()) {
    view->grab().save(shots + QStringLiteral("/ten-years-view.png"));
    picture.save(shots + QStringLiteral("/ten-years-whole.png"));
  }
  // Hovering a bar shows its group and value as the grid writes them.
  auto* series =
      qobject_cast<QAbstractBarSeries*>(view->findChild<QChartView*>()->chart()->series().value(0));
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(series->barSets().value(0)->count(), data.Rows());
  emit series->hovered(true, 100, series->barSets().value(0));
  const int row = data.Rows() - 1 - 100;
  EXPECT_EQ(QToolTip::text(), page.DBGrid1->CellText(row, 0) + QStringLiteral("\n键盘点击：") +
                                  page.DBGrid1->CellText(row, TfmGradient::DBGrid1Ckey));
  emit series->hovered(false, 100, series->barSets().value(0));
}

TEST_F(LibraryChart, AMonthDrawsItsBars) {
  TBarChartData data;
  data.GroupAxisTitle = QStringLiteral("日期");
  data.ValueAxisTitle = QStringLiteral("键盘点击 (次)");
  data.SetNames = {QStringLiteral("键盘点击")};
  data.Values.resize(1);
  for (int d = 1; d <= 30; ++d) {
    data.Groups << QStringLiteral("2024-06-%1").arg(d, 2, 10, QLatin1Char('0'));
    data.Values[0] << 1000.0 * d;
    data.ToolTips << data.Groups.last();
  }
  QWidget parent;
  parent.resize(593, 313);
  TBarChartView* view = make(&parent);
  view->resize(593, 313);
  parent.show();
  view->SetData(data);
  const QImage picture = view->Picture();
  EXPECT_EQ(picture.width(), 593);  // fits: no scrolling
  // The bars are the chart's only large areas of the series' colour.
  auto* series =
      qobject_cast<QAbstractBarSeries*>(view->findChild<QChartView*>()->chart()->series().value(0));
  ASSERT_NE(series, nullptr);
  const QColor bar = series->barSets().value(0)->color();
  int coloured = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) coloured += QColor(picture.pixel(x, y)) == bar;
  EXPECT_GT(coloured, 30 * 20) << "bars of the month";
  // An empty set of data after a full one leaves no bars behind.
  view->SetData(TBarChartData{});
  const QImage empty = view->Picture();
  int left = 0;
  for (int y = 0; y < empty.height(); ++y)
    for (int x = 0; x < empty.width(); ++x) left += QColor(empty.pixel(x, y)) == bar;
  EXPECT_EQ(left, 0);
}

}  // namespace
