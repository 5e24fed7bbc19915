#include "stats/ReportExport.h"

#include <QDate>
#include <QRegularExpression>
#include <QSaveFile>
#include <memory>

#include "platform/core/Errors.h"
#include "platform/core/System.h"
#include "platform/db/DataPlace.h"
#include "stats/DM.h"
#include "stats/Report.h"

namespace stats {

namespace {

bool IsTimeField(const QString& field) {
  return field.compare(QLatin1String("activetime"), Qt::CaseInsensitive) == 0 ||
         field.compare(QLatin1String("resttime"), Qt::CaseInsensitive) == 0;
}

QByteArray CsvCell(const QString& text) {
  static const QRegularExpression special(QStringLiteral("[\",\r\n]"));
  QString t = text;
  if (t.contains(special)) t = QLatin1Char('"') + t.replace(QLatin1Char('"'), "\"\"") + '"';
  return t.toUtf8();
}

void AppendLine(QByteArray& out, const QStringList& cells) {
  for (int i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    out += CsvCell(cells[i]);
  }
  out += "\r\n";
}

// The machine's own facts, with the screen the travel is shown for.
class ExportSystem : public platform::LinuxSystemInfo {
 public:
  explicit ExportSystem(QSize screen) : screen_(screen) {}
  QSize ScreenSize() override { return screen_; }

 private:
  QSize screen_;
};

struct Usage {
  QString text;
};

QDate ParseDate(const QString& option, const QString& text) {
  static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  if (!form.match(text).hasMatch() || !d.isValid())
    throw Usage{QStringLiteral("%1 wants a date as YYYY-MM-DD, not '%2'").arg(option, text)};
  return d;
}

}  // namespace

QByteArray ReportCsv(const QList<TGridColumn>& columns, const TGridData& data) {
  QByteArray out("\xEF\xBB\xBF");
  QStringList head;
  for (const TGridColumn& c : columns) {
    if (IsTimeField(c.FieldName)) head << c.Caption + QStringLiteral(" (秒)");
    head << c.Caption;
  }
  AppendLine(out, head);
  for (int r = 0; r < data.Rows.size(); ++r) {
    QStringList cells;
    for (int c = 0; c < columns.size(); ++c) {
      if (IsTimeField(columns[c].FieldName)) {
        const int f = data.FieldIndex(columns[c].FieldName);
        const QVariant v = f >= 0 ? data.Rows[r].value(f) : QVariant();
        cells << (v.isNull() ? QString() : QString::number(WholeSeconds(v.toDouble()), 'f', 0));
      }
      cells << widgets::CellText(columns, data, r, c);
    }
    AppendLine(out, cells);
  }
  QStringList foot;
  for (int c = 0; c < columns.size(); ++c) {
    if (IsTimeField(columns[c].FieldName)) foot << QString();
    foot << (c == 0 ? QStringLiteral("合计") : widgets::FooterText(columns, data, c));
  }
  AppendLine(out, foot);
  return out;
}

bool SaveFile(const QString& path, const QByteArray& bytes, QString* why) {
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
    return true;
  if (why) *why = file.errorString();
  return false;
}

void WriteReportCsv(const QString& path, const QList<TGridColumn>& columns, const TGridData& data) {
  QString why;
  if (!SaveFile(path, ReportCsv(columns, data), &why))
    throw platform::Error(QStringLiteral("无法写入文件 %1：%2").arg(path, why));
}

bool IsExportCommand(const QStringList& args) {
  for (qsizetype i = 1; i < args.size(); ++i)
    if (args[i] == QLatin1String("--export-csv") ||
        args[i].startsWith(QLatin1String("--export-csv=")))
      return true;
  return false;
}

int ExportCommand(const QStringList& args, const QString& exeDir, std::FILE* err) {
  auto fail = [err](const QString& text) {
    std::fprintf(err, "talvenor: %s\n", text.simplified().toLocal8Bit().constData());
    return 2;
  };
  QString file, group, from, to, screen;
  try {
    const QStringList options{QStringLiteral("--export-csv"), QStringLiteral("--group"),
                              QStringLiteral("--from"), QStringLiteral("--to"),
                              QStringLiteral("--screen")};
    QString* values[] = {&file, &group, &from, &to, &screen};
    bool seen[5] = {};
    for (qsizetype i = 1; i < args.size(); ++i) {
      QString name = args[i], value;
      bool hasValue = false;
      if (const qsizetype eq = name.indexOf(QLatin1Char('=')); name.startsWith("--") && eq > 0) {
        value = name.mid(eq + 1);
        name = name.left(eq);
        hasValue = true;
      }
      const qsizetype k = options.indexOf(name);
      if (k < 0) throw Usage{QStringLiteral("unknown argument: %1").arg(args[i])};
      if (seen[k]) throw Usage{QStringLiteral("%1 is given twice").arg(name)};
      seen[k] = true;
      if (!hasValue) {
        if (i + 1 >= args.size()) throw Usage{QStringLiteral("%1 wants a value").arg(name)};
        value = args[++i];
      }
      *values[k] = value;
    }
    for (int k = 0; k < 4; ++k)
      if (!seen[k]) throw Usage{QStringLiteral("%1 is missing").arg(options[k])};
    if (file.isEmpty()) throw Usage{QStringLiteral("--export-csv wants a file name")};
    const QStringList groups{QStringLiteral("day"), QStringLiteral("month"),
                             QStringLiteral("year")};
    const int grouping = static_cast<int>(groups.indexOf(group));
    if (grouping < 0)
      throw Usage{QStringLiteral("unknown grouping '%1' (day, month or year)").arg(group)};
    const QDate start = ParseDate(QStringLiteral("--from"), from);
    const QDate end = ParseDate(QStringLiteral("--to"), to);
    if (start > end) throw Usage{QStringLiteral("the start %1 is after the end %2").arg(from, to)};
    QSize size = kExportScreen;
    if (seen[4]) {
      static const QRegularExpression form(QStringLiteral("^([1-9]\\d{0,5})x([1-9]\\d{0,5})$"));
      const auto m = form.match(screen);
      if (!m.hasMatch())
        throw Usage{QStringLiteral("--screen wants WIDTHxHEIGHT in pixels, not '%1'").arg(screen)};
      size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }

    const platform::DataPlace place =
        platform::PrepareDataPlace(platform::CurrentDataPlaceFacts(exeDir));
    if (place.folder.isEmpty()) throw Usage{QStringLiteral("no database: %1").arg(place.note)};
    const QString db = place.folder + QStringLiteral("/Data/eye.mdb");
    if (!platform::IsSqliteFile(db))
      throw Usage{QStringLiteral("%1 is missing or is not a database").arg(db)};

    ExportSystem system(size);
    struct Restore {
      platform::SystemInfo* previous = &platform::GetSystem();
      ~Restore() { platform::SetSystem(previous); }
    } restore;
    platform::SetSystem(&system);
    platform::Connection connection;
    connection.SetConnectionString(TFrmDM::BuildConnectionString(place.folder));
    std::unique_ptr<ReportRun> run;
    try {
      run = std::make_unique<ReportRun>(connection, grouping, start, end);
    } catch (const platform::Error& e) {
      throw Usage{QStringLiteral("cannot read %1: %2").arg(db, e.Text())};
    }
    QString why;
    if (!SaveFile(file, ReportCsv(run->Columns(), run->Data()), &why))
      throw Usage{QStringLiteral("cannot write %1: %2").arg(file, why)};
  } catch (const Usage& u) {
    return fail(u.text);
  } catch (const platform::Error& e) {
    return fail(e.Text());
  }
  return 0;
}

}  // namespace stats
