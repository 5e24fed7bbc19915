// The report's export to CSV: from the page ("导出") and from the command line.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/db/Connection.h"
#include "stats/Report.h"
#include "stats/ReportExport.h"
#include "unit/stats/ReportFixture.h"

namespace {

const QByteArray kHeader =
    QByteArray("\xEF\xBB\xBF") +
    QStringLiteral(
        "时间,键盘点击,鼠标点击,鼠标移动 (米),累计使用时间 (秒),累计使用时间,"
        "累计休息时间 (秒),累计休息时间\r\n")
        .toUtf8();

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the command line prints on standard error, and its exit status.
struct CommandResult {
  int rc;
  QString err;
};

CommandResult RunCommand(const QStringList& args, const QString& exeDir) {
  std::FILE* err = std::tmpfile();
  CommandResult r;
  r.rc = stats::ExportCommand(QStringList{QStringLiteral("talvenor")} + args, exeDir, err);
  std::rewind(err);
  QByteArray text;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, err)) text.append(buf, qsizetype(n));
  std::fclose(err);
  r.err = QString::fromLocal8Bit(text);
  return r;
}

class Export : public Report {
 protected:
  QString ExportFromPage() {
    const QString path = out.filePath(QStringLiteral("page.csv"));
    page->AskSaveFileName = [path](const QString&, const QString&, const QString&) { return path; };
    page->actExportCsv->trigger();
    return path;
  }
  // The command line on the fixture's program folder, its screen given.
  CommandResult FromCommandLine(const QString& file, const char* group, const QDate& start,
                                const QDate& end) {
    return RunCommand(
        {QStringLiteral("--export-csv"), file, QStringLiteral("--group"),
         QString::fromLatin1(group), QStringLiteral("--from"), start.toString(Qt::ISODate),
         QStringLiteral("--to"), end.toString(Qt::ISODate), QStringLiteral("--screen"),
         QStringLiteral("1024x768")},
        folder.Dir());
  }
  QTemporaryDir out;
};

TEST_F(Export, WritesTheGridsRowsAndFooter) {
  Run(QDate(2024, 1, 5), QDate(2024, 1, 8), stats::kByDay);
  const QByteArray csv = ReadAll(ExportFromPage());
  EXPECT_TRUE(fakes.errors.shown.isEmpty()) << fakes.errors.shown.join('\n').toStdString();
  EXPECT_EQ(csv, kHeader + QStringLiteral("2024-01-08,5000,5,1.69,500,0 时 8 分 20 秒,50,0 时 0 分 "
                                          "50 秒\r\n"
                                          "2024-01-06,700,7,2.36,700,0 时 11 分 40 秒,70,0 时 1 "
                                          "分 10 秒\r\n"
                                          "2024-01-05,30,3,1.01,3725,1 时 2 分 5 秒,30,0 时 0 分 "
                                          "30 秒\r\n"
                                          "合计,5730,15,5,,,,\r\n")
                               .toUtf8());
}

struct ExportCase {
  const char* name;
  QDate start;
  QDate end;
  int grouping;
  int rows;
};

class ExportCases : public Export, public ::testing::WithParamInterface<ExportCase> {};

// The page writes the grid line by line; the command line writes the same bytes.
TEST_P(ExportCases, PageAndCommandLineWriteTheGrid) {
  const ExportCase& c = GetParam();
  Run(c.start, c.end, c.grouping);
  ASSERT_EQ(page->DBGrid1->RowCount(), c.rows);
  const QByteArray csv = ReadAll(ExportFromPage());
  ASSERT_TRUE(csv.startsWith(kHeader));
  ASSERT_TRUE(csv.endsWith("\r\n"));
  const QStringList lines =
      QString::fromUtf8(csv.mid(kHeader.size()).chopped(2)).split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), c.rows + 1);
  const TDataGrid& grid = *page->DBGrid1;
  const TGridData& data = grid.Data();
  for (int r = 0; r < c.rows; ++r) {
    auto seconds = [&](const char* field) {
      return QString::number(
          qRound64(data.Rows[r][data.FieldIndex(QLatin1String(field))].toDouble()));
    };
    EXPECT_EQ(lines[r], QStringList({grid.CellText(r, 0), grid.CellText(r, 1), grid.CellText(r, 2),
                                     grid.CellText(r, 3), seconds("activetime"),
                                     grid.CellText(r, 4), seconds("resttime"), grid.CellText(r, 5)})
                            .join(QLatin1Char(',')));
  }
  EXPECT_EQ(lines.last(), QStringLiteral("合计,%1,%2,%3,,,,")
                              .arg(grid.FooterText(1), grid.FooterText(2), grid.FooterText(3)));

  const char* groups[] = {"day", "month", "year"};
  const QString file = out.filePath(QStringLiteral("cli.csv"));
  const CommandResult r = FromCommandLine(file, groups[c.grouping], c.start, c.end);
  EXPECT_EQ(r.rc, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, QString());
  EXPECT_EQ(ReadAll(file), csv);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCases,
    ::testing::Values(
        ExportCase{"DaysWithMidnightRows", QDate(2024, 1, 4), QDate(2024, 1, 8), stats::kByDay, 4},
        ExportCase{"MonthsFromMidMonth", QDate(2024, 1, 5), QDate(2024, 3, 10), stats::kByMonth, 3},
        ExportCase{"Years", QDate(2023, 1, 1), QDate(2024, 12, 31), stats::kByYear, 2},
        ExportCase{"Empty", QDate(2024, 1, 9), QDate(2024, 2, 13), stats::kByDay, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Export, FromThePageOnlyAfterOKAndNotIntoAnUnwritablePlace) {
  const QString path = ExportFromPage();
  EXPECT_EQ(fakes.errors.shown.value(0), QStringLiteral("请先按“确定”生成报表，再导出。"));
  EXPECT_FALSE(QFile::exists(path));
  Run(QDate(2024, 1, 5), QDate(2024, 1, 8), stats::kByDay);
  page->AskSaveFileName = [](const QString&, const QString&, const QString&) { return QString(); };
  page->actExportCsv->trigger();  // cancelled: nothing happens
  EXPECT_EQ(fakes.errors.shown.size(), 1);
  page->AskSaveFileName = [this](const QString&, const QString&, const QString&) {
    return out.path();  // a folder
  };
  page->actExportCsv->trigger();
  ASSERT_EQ(fakes.errors.shown.size(), 2);
  EXPECT_TRUE(fakes.errors.shown[1].startsWith(QStringLiteral("无法写入文件 ") + out.path()))
      << fakes.errors.shown[1].toStdString();
}

// While the program holds the database (its connection open, a save of its own
// not yet committed), the command line reads what is committed.
TEST_F(Export, WhileTheProgramHoldsTheDatabase) {
  platform::Connection program;
  program.SetConnectionString(folder.ConnectionString());
  program.Execute(QStringLiteral("begin immediate"));
  program.Execute(
      QStringLiteral("insert into Stat values ('2024-01-07 08:00:00', 77, 7, 7, 7, 7)"));
  const QString file = out.filePath(QStringLiteral("held.csv"));
  const CommandResult r = FromCommandLine(file, "day", QDate(2024, 1, 7), QDate(2024, 1, 8));
  EXPECT_EQ(r.rc, 0) << r.err.toStdString();
  EXPECT_EQ(
      ReadAll(file),
      kHeader + QStringLiteral("2024-01-08,5000,5,1.69,500,0 时 8 分 20 秒,50,0 时 0 分 50 秒\r\n"
                               "合计,5000,5,2,,,,\r\n")
                    .toUtf8());
  program.Execute(QStringLiteral("rollback"));
}

struct BadCommand {
  const char* name;
  QStringList args;  // %F: the output file, %D: the output folder
  const char* says;
};

class BadCommands : public Export, public ::testing::WithParamInterface<BadCommand> {};

TEST_P(BadCommands, ExitTwoWithOneLine) {
  const BadCommand& c = GetParam();
  const QString file = out.filePath(QStringLiteral("bad.csv"));
  QStringList args;
  for (QString a : c.args)
    args << a.replace(QLatin1String("%F"), file).replace(QLatin1String("%D"), out.path());
  if (QString::fromLatin1(c.name) == QLatin1String("MissingDatabase")) folder.RemoveDb();
  if (QString::fromLatin1(c.name) == QLatin1String("NotADatabase")) {
    folder.RemoveDb();
    QFile f(folder.DbPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Provider=Microsoft.Jet.OLEDB.4.0 is not here\n");
  }
  const CommandResult r = RunCommand(args, folder.Dir());
  EXPECT_EQ(r.rc, 2);
  EXPECT_TRUE(r.err.startsWith(QLatin1String("talvenor: "))) << r.err.toStdString();
  EXPECT_TRUE(r.err.endsWith(QLatin1Char('\n')));
  EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(file));
}

const QStringList kGood{"--export-csv", "%F",         "--group", "day",
                        "--from",       "2024-01-01", "--to",    "2024-01-31"};

QStringList With(int at, const char* value) {
  QStringList a = kGood;
  a[at] = QString::fromUtf8(value);
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommands,
    ::testing::Values(
        BadCommand{"UnknownGrouping", With(3, "week"),
                   "unknown grouping 'week' (day, month or year)"},
        BadCommand{"StartAfterEnd", With(5, "2024-02-01"),
                   "the start 2024-02-01 is after the end 2024-01-31"},
        BadCommand{"NoSuchDate", With(7, "2024-02-30"), "--to wants a date as YYYY-MM-DD"},
        BadCommand{"DateInAnotherForm", With(5, "1.1.2024"), "--from wants a date as YYYY-MM-DD"},
        BadCommand{"FileInAMissingFolder", With(1, "%D/missing/out.csv"), "cannot write"},
        BadCommand{"FileIsAFolder", With(1, "%D"), "cannot write"},
        BadCommand{"MissingDatabase", kGood, "is missing or is not a database"},
        BadCommand{"NotADatabase", kGood, "is missing or is not a database"},
        BadCommand{"MissingOption", kGood.mid(0, 6), "--to is missing"},
        BadCommand{"OptionWithoutValue", kGood.mid(0, 7), "--to wants a value"},
        BadCommand{"UnknownArgument", kGood + QStringList{"--verbose"},
                   "unknown argument: --verbose"},
        BadCommand{"GivenTwice", kGood + QStringList{"--group=month"}, "--group is given twice"},
        BadCommand{"BadScreen", kGood + QStringList{"--screen", "1024"},
                   "--screen wants WIDTHxHEIGHT"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
