#include "stats/ReportChart.h"

#include "monitor/Counters.h"
#include "monitor/Texts.h"
#include "platform/db/DataSet.h"
#include "stats/Report.h"

namespace stats {

namespace {

// Columns of the grid, as ReportColumns lays them out.
enum { kGroupColumn, kKeysColumn, kClicksColumn, kTravelColumn, kWorkColumn, kRestColumn };

QVariant Value(const QList<TGridColumn>& columns, const TGridData& data, int row, int column) {
  const int f = data.FieldIndex(columns.value(column).FieldName);
  return f >= 0 ? data.Rows[row].value(f) : QVariant();
}

// The value a bar stands for, in the unit of the value axis: counts as they
// are, travel in the metres the cell shows, times in hours of the whole
// seconds the cell shows.
double BarValue(const QList<TGridColumn>& columns, const TGridData& data, int row, int column) {
  const double v = Value(columns, data, row, column).toDouble();
  switch (column) {
    case kTravelColumn:
      return platform::RoundHalfEven(v) * MetresPerPixel(17);
    case kWorkColumn:
    case kRestColumn:
      return WholeSeconds(v) / 3600.0;
    default:
      return v;
  }
}

}  // namespace

QStringList ChartMeasureNames() {
  return {texts::kKeyClicks, texts::kMouseClicks, QStringLiteral("鼠标移动 (米)"),
          texts::kWorkTotal, texts::kRestTotal,   QStringLiteral("使用与休息时间")};
}

TBarChartData ReportChart(const QList<TGridColumn>& columns, const TGridData& data, int grouping,
                          ChartMeasure measure) {
  QList<int> shown;
  switch (measure) {
    case ChartMeasure::Keys:
      shown = {kKeysColumn};
      break;
    case ChartMeasure::Clicks:
      shown = {kClicksColumn};
      break;
    case ChartMeasure::Travel:
      shown = {kTravelColumn};
      break;
    case ChartMeasure::WorkTime:
      shown = {kWorkColumn};
      break;
    case ChartMeasure::RestTime:
      shown = {kRestColumn};
      break;
    case ChartMeasure::WorkAndRest:
      shown = {kWorkColumn, kRestColumn};
      break;
  }
  TBarChartData chart;
  chart.GroupAxisTitle = grouping == kByYear    ? QStringLiteral("年份")
                         : grouping == kByMonth ? QStringLiteral("月份")
                                                : QStringLiteral("日期");
  switch (measure) {
    case ChartMeasure::Keys:
    case ChartMeasure::Clicks:
      chart.ValueAxisTitle = columns.value(shown[0]).Caption + QStringLiteral(" (次)");
      break;
    case ChartMeasure::Travel:
      chart.ValueAxisTitle = columns.value(kTravelColumn).Caption;
      break;
    case ChartMeasure::WorkAndRest:
      chart.ValueAxisTitle = QStringLiteral("时间 (小时)");
      break;
    default:
      chart.ValueAxisTitle = columns.value(shown[0]).Caption + QStringLiteral(" (小时)");
  }
  for (int c : shown) chart.SetNames << columns.value(c).Caption;
  chart.Values.resize(shown.size());
  // The grid lists the newest group first; the chart starts with the oldest.
  const int n = static_cast<int>(data.Rows.size());
  for (int row = n - 1; row >= 0; --row) {
    const QString group = widgets::CellText(columns, data, row, kGroupColumn);
    chart.Groups << group;
    QString tip = group;
    for (int s = 0; s < shown.size(); ++s) {
      chart.Values[s] << BarValue(columns, data, row, shown[s]);
      tip += QLatin1Char('\n') + columns.value(shown[s]).Caption + QStringLiteral("：") +
             widgets::CellText(columns, data, row, shown[s]);
    }
    chart.ToolTips << tip;
  }
  return chart;
}

}  // namespace stats
