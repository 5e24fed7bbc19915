#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "widgets/DataGrid.h"

// The report's rows as a CSV file for spreadsheets, from the page or from the
// command line.
namespace stats {

// UTF-8 with a byte-order mark (spreadsheet programs read the Chinese captions
// then), lines ending in CR LF. The grid's captions head the columns; a time
// column comes twice, as whole seconds (caption + " (秒)") and as the grid's
// text. Then the grid's rows as it shows them, and a last row "合计" with the
// footer's totals.
QByteArray ReportCsv(const QList<TGridColumn>& columns, const TGridData& data);
// Writes the file whole or not at all; false with the reason in why.
bool SaveFile(const QString& path, const QByteArray& bytes, QString* why);
// The same for the page: throws platform::Error naming the file.
void WriteReportCsv(const QString& path, const QList<TGridColumn>& columns, const TGridData& data);

// True when the arguments ask for the export: the program then runs no user
// interface.
bool IsExportCommand(const QStringList& args);

// "--export-csv FILE --group day|month|year --from YYYY-MM-DD --to YYYY-MM-DD
// [--screen WIDTHxHEIGHT]" (args[0] is the program). Reads the database the
// program would use beside exeDir. Travel is counted in screen pixels and shown
// in metres for a 17-inch screen of the size given (without --screen:
// kExportScreen). Gives the exit status: 0 written, 2 with one line on err
// saying what is wrong.
int ExportCommand(const QStringList& args, const QString& exeDir, std::FILE* err);

inline constexpr QSize kExportScreen{1920, 1080};

}  // namespace stats
