#pragma once

#include <QList>
#include <QStringList>

#include "widgets/BarChart.h"
#include "widgets/DataGrid.h"

// The report's chart, made from the grid's own columns and rows: one bar per
// group, the oldest on the left.
namespace stats {

enum class ChartMeasure { Keys, Clicks, Travel, WorkTime, RestTime, WorkAndRest };

// The measures as the chart's picker lists them, in the order of ChartMeasure.
QStringList ChartMeasureNames();

// grouping: the grouping of the rows (stats::Grouping), for the group axis's title.
TBarChartData ReportChart(const QList<TGridColumn>& columns, const TGridData& data, int grouping,
                          ChartMeasure measure);

}  // namespace stats
