#pragma once

// The statistics page on a small table: rows late in the evening and at
// midnight, days without rows, a range across months and years.
#include <gtest/gtest.h>

#include "stats/DM.h"
#include "stats/fGradient.h"
#include "support/Fakes.h"
#include "unit/db/DbFixture.h"

class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Deliver();
    dbtest::RawDb(folder.DbPath())
        .Exec(QStringLiteral("insert into Stat values"
                             " ('2023-11-20 09:00:00', 7, 1, 100, 60, 6),"
                             " ('2024-01-04 23:59:59', 1, 0, 0, 0, 0),"
                             " ('2024-01-05 00:00:00', 10, 1, 1000, 100, 10),"
                             " ('2024-01-05 22:30:00', 20, 2, 2000, 3625, 20),"
                             " ('2024-01-06 00:00:00', 300, 3, 3000, 300, 30),"
                             " ('2024-01-06 10:00:00', 400, 4, 4000, 400, 40),"
                             " ('2024-01-08 12:00:00', 5000, 5, 5000, 500, 50),"
                             " ('2024-02-14 12:00:00', 1, 0, 0, 0, 0),"
                             " ('2024-02-15 00:00:00', 2, 0, 0, 0, 0),"
                             " ('2024-03-10 23:59:59', 4, 0, 0, 0, 0),"
                             " ('2024-03-11 08:00:00', 8, 0, 0, 0, 0)"));
    fakes.system.exePath = folder.Dir() + QStringLiteral("/talvenor");
    fakes.system.screen = QSize(1024, 768);  // 17 inches over 1280 pixels
    FrmDM = new TFrmDM;
    page = new TfmGradient(&FrmDM->ADOConnection, Charts());
  }
  // The chart views the page makes; none by default (no chart library).
  virtual widgets::BarChartMaker Charts() { return {}; }
  void TearDown() override {
    delete page;
    delete FrmDM;
    FrmDM = nullptr;
  }
  void Run(QDate start, QDate end, int grouping) {
    page->DateEdit1->SetDate(start);
    page->DateEdit2->SetDate(end);
    page->PickEdit3->SetText(page->PickEdit3->Items().at(grouping));
    page->BitBtn1->click();
  }
  // The grid's rows as shown, the first columns joined by '|'.
  QStringList Shown(int columns = 2) {
    QStringList out;
    for (int r = 0; r < page->DBGrid1->RowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < columns; ++c) cells << page->DBGrid1->CellText(r, c);
      out << cells.join(QLatin1Char('|'));
    }
    return out;
  }

  fakes::CoreFakes fakes;
  dbtest::ProgramFolder folder;
  TfmGradient* page = nullptr;
};
