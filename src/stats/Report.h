#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "platform/db/DataSet.h"
#include "widgets/DataGrid.h"

// The statistics report: its statement, its fields and the grid's columns over
// them. The report page, its chart and the export all read the report through
// these, so each shows what the grid shows.
namespace stats {

// The groupings, in the order the grouping box lists them.
enum Grouping { kByDay = 0, kByMonth = 1, kByYear = 2 };

// The report statement for a grouping (any other number counts as by day).
QString ReportStatement(int grouping, const QDate& start, const QDate& end);

// Hours, minutes and seconds of a sum of seconds, rounded half to even.
QString HmsText(double seconds);
// Metres with two decimals of a sum of pixels, rounded half to even first.
QString MetresText(double pixels);
// Whole seconds of a sum, rounded as the grid's time text rounds it.
double WholeSeconds(double seconds);

// Declares the report's fields on a data set (the statement must bring them),
// travel and times with their texts.
void DeclareReportFields(platform::DataSet& ds);
// The grid's columns; cells take their text from the data set's fields.
QList<TGridColumn> ReportColumns(platform::DataSet& fields);
// Every row of an open data set; the current row stays where it was.
TGridData ReadRows(platform::DataSet& ds);

// A report run on a connection of its own, without a page: the grid's columns
// and rows. Keeps the data set whose fields the columns' texts read.
class ReportRun {
 public:
  ReportRun(platform::Connection& connection, int grouping, const QDate& start, const QDate& end);
  const QList<TGridColumn>& Columns() const { return columns_; }
  const TGridData& Data() const { return data_; }

 private:
  platform::DataSet ds_;
  QList<TGridColumn> columns_;
  TGridData data_;
};

}  // namespace stats
