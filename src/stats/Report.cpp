#include "stats/Report.h"

#include <cmath>

#include "monitor/Counters.h"
#include "monitor/Texts.h"
#include "reminder/RestEngine.h"

namespace stats {

namespace {

struct GroupingPieces {
  const char* select;
  const char* group;
  const char* order;
};

const GroupingPieces kGroupings[] = {
    {"select         format(date,'yyyy-mm-dd') as cdate,        sum(ckey) as ckey,sum(cmouse) "
     "as CMouse,        sum(movemouse) as MoveMouse,sum(activetime) as activetime,sum(resttime) "
     "as resttime from Stat where Date>=#",
     "       format(date,'yyyy-mm-dd') ", "       format(date,'yyyy-mm-dd') DESC"},
    {"select         format(date,'yyyy-mm') as cdate,        sum(ckey) as ckey,sum(cmouse) as "
     "CMouse,        sum(movemouse) as MoveMouse,sum(activetime) as activetime,sum(resttime) as "
     "resttime from Stat where Date>=#",
     "       format(date,'yyyy-mm') ", "       format(date,'yyyy-mm') DESC"},
    {"select         cstr(year(date)) as cdate,        sum(ckey) as ckey,sum(cmouse) as CMouse,"
     "        sum(movemouse) as MoveMouse,sum(activetime) as activetime,sum(resttime) as "
     "resttime from Stat where Date>=#",
     "       cstr(year(date)) ", "       cstr(year(date)) DESC"},
};

}  // namespace

QString ReportStatement(int grouping, const QDate& start, const QDate& end) {
  const GroupingPieces& g = kGroupings[grouping < 0 || grouping > 2 ? 0 : grouping];
  const QString s = start.toString(QStringLiteral("yyyy-MM-dd"));
  const QString e = end.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
  return QString::fromUtf8(g.select) + s + QStringLiteral("# ") +
         QStringLiteral("       and Date<=#") + e + QStringLiteral("# ") +
         QStringLiteral("group by  ") + QString::fromUtf8(g.group) + QStringLiteral("order by  ") +
         QString::fromUtf8(g.order);
}

double WholeSeconds(double seconds) {
  return platform::RoundHalfEven(seconds);
}

// Hours, minutes and seconds as the rest engine shows them, also for a sum too
// large for its 32-bit seconds.
QString HmsText(double seconds) {
  const double whole = WholeSeconds(seconds);
  // Beyond the 64-bit range (or not a number) there is nothing sensible to show.
  if (!(std::fabs(whole) < 9.2e18)) return QString();
  return TRestEngine::FormatHms(static_cast<std::int64_t>(whole));
}

QString MetresText(double pixels) {
  return TwoDecimalsText(platform::RoundHalfEven(pixels) * MetresPerPixel(17));
}

void DeclareReportFields(platform::DataSet& ds) {
  ds.AddField(QStringLiteral("cdate"), platform::FieldType::Text, 255);
  ds.AddField(QStringLiteral("ckey"), platform::FieldType::Float);
  ds.AddField(QStringLiteral("CMouse"), platform::FieldType::Float);
  ds.AddField(QStringLiteral("MoveMouse"), platform::FieldType::Float).OnGetText =
      [](platform::Field& f, QString& text, bool) { text = MetresText(f.AsFloat()); };
  for (const char* name : {"activetime", "resttime"})
    ds.AddField(QLatin1String(name), platform::FieldType::Float).OnGetText =
        [](platform::Field& f, QString& text, bool) { text = HmsText(f.AsFloat()); };
}

QList<TGridColumn> ReportColumns(platform::DataSet& fields) {
  auto fieldText = [&fields](const char* field) {
    return [&fields, field](const QVariant& v) {
      platform::Field* f = fields.FindField(QLatin1String(field));
      return f ? f->DisplayTextFor(v) : widgets::PlainText(v);
    };
  };
  QList<TGridColumn> columns;
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  columns.append({QStringLiteral("时间"), QStringLiteral("cdate"), 95, right, {}, false, {}});
  columns.append({texts::kKeyClicks, QStringLiteral("ckey"), 65, right, {}, true, {}});
  columns.append({texts::kMouseClicks, QStringLiteral("CMouse"), 71, right, {}, true, {}});
  columns.append({QStringLiteral("鼠标移动 (米)"), QStringLiteral("MoveMouse"), 116, right,
                  fieldText("MoveMouse"), true,
                  [](double pixels) { return widgets::FormatWhole(pixels * MetresPerPixel(17)); }});
  columns.append({texts::kWorkTotal,
                  QStringLiteral("activetime"),
                  117,
                  right,
                  fieldText("activetime"),
                  false,
                  {}});
  columns.append({texts::kRestTotal,
                  QStringLiteral("resttime"),
                  113,
                  right,
                  fieldText("resttime"),
                  false,
                  {}});
  return columns;
}

TGridData ReadRows(platform::DataSet& ds) {
  TGridData data;
  for (int i = 0; i < ds.FieldCount(); ++i) data.Fields << ds.Fields(i).FieldName();
  const int at = ds.RecNo();
  for (ds.First(); !ds.Eof(); ds.Next()) {
    QVariantList row;
    for (int i = 0; i < ds.FieldCount(); ++i) row << ds.Fields(i).AsVariant();
    data.Rows << row;
  }
  if (at > 0) ds.MoveTo(at - 1);
  return data;
}

ReportRun::ReportRun(platform::Connection& connection, int grouping, const QDate& start,
                     const QDate& end)
    : ds_(&connection) {
  DeclareReportFields(ds_);
  columns_ = ReportColumns(ds_);
  ds_.SetCommandText(ReportStatement(grouping, start, end));
  ds_.Open();
  data_ = ReadRows(ds_);
}

}  // namespace stats
