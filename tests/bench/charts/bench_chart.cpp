// The report's chart over ten years of daily rows (3653 bars): the chart's
// data from the grid's rows, and the chart library's view made, given the data
// and drawn as the page shows it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "bench/db/BenchData.h"
#include "platform/core/Services.h"
#include "stats/DM.h"
#include "stats/Report.h"
#include "stats/ReportChart.h"
#include "stats/fGradient.h"

namespace {

class DayClock : public platform::Clock {
 public:
  QDateTime now{QDate(2025, 12, 31), QTime(14, 0, 0)};
  std::uint32_t TickCount() override { return 1000; }
  QDateTime Now() override { return now; }
};

// The grid's columns and rows of the ten years by day, read once.
struct TenYearsByDay {
  TenYearsOfRows data;
  platform::Connection connection;
  std::unique_ptr<stats::ReportRun> run;
  TenYearsByDay() {
    connection.SetConnectionString(data.ConnectionString());
    run = std::make_unique<stats::ReportRun>(connection, stats::kByDay, QDate(2016, 1, 1),
                                             QDate(2025, 12, 31));
  }
};

TenYearsByDay& Rows() {
  static TenYearsByDay rows;
  return rows;
}

widgets::BarChartMaker& Maker() {
  static widgets::BarChartMaker make = [] {
    QString error;
    auto m = widgets::LoadBarChartLibrary(QStringLiteral(TALVENOR_CHARTS_LIBRARY), &error);
    if (!m) std::fprintf(stderr, "no chart library: %s\n", qUtf8Printable(error));
    return m;
  }();
  return make;
}

void BM_ChartDataTenYearsByDay(benchmark::State& state) {
  const auto& run = *Rows().run;
  for (auto _ : state) {
    TBarChartData chart =
        stats::ReportChart(run.Columns(), run.Data(), stats::kByDay, stats::ChartMeasure::Keys);
    benchmark::DoNotOptimize(chart.Values);
  }
  state.counters["bars"] = run.Data().Rows.size();
}
BENCHMARK(BM_ChartDataTenYearsByDay)->Unit(benchmark::kMillisecond);

// What the user waits for after 确定 with the chart showing: the chart's data,
// the bars and axes set up, and the view (the grid's size) drawn once.
void BM_ChartShownTenYearsByDay(benchmark::State& state) {
  if (!Maker()) return state.SkipWithError("no chart library");
  const auto& run = *Rows().run;
  QWidget place;
  place.resize(593, 313);
  TBarChartView* view = Maker()(&place);
  view->resize(place.size());
  place.show();
  const int measure = static_cast<int>(state.range(0));
  for (auto _ : state) {
    view->SetData(stats::ReportChart(run.Columns(), run.Data(), stats::kByDay,
                                     static_cast<stats::ChartMeasure>(measure)));
    QImage shown = place.grab().toImage();
    benchmark::DoNotOptimize(shown.bits());
  }
  state.counters["bars"] = run.Data().Rows.size();
}
BENCHMARK(BM_ChartShownTenYearsByDay)
    ->Arg(static_cast<int>(stats::ChartMeasure::Keys))
    ->Arg(static_cast<int>(stats::ChartMeasure::WorkAndRest))
    ->Unit(benchmark::kMillisecond);

// Saving it as a picture draws the whole width (about 11000 pixels).
void BM_ChartPictureTenYearsByDay(benchmark::State& state) {
  if (!Maker()) return state.SkipWithError("no chart library");
  const auto& run = *Rows().run;
  QWidget place;
  place.resize(593, 313);
  TBarChartView* view = Maker()(&place);
  view->resize(place.size());
  place.show();
  view->SetData(
      stats::ReportChart(run.Columns(), run.Data(), stats::kByDay, stats::ChartMeasure::Keys));
  for (auto _ : state) {
    QImage picture = view->Picture();
    benchmark::DoNotOptimize(picture.bits());
    state.counters["width"] = picture.width();
  }
}
BENCHMARK(BM_ChartPictureTenYearsByDay)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::Application app(argc, argv);
  DayClock clock;
  platform::SetClock(&clock);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::SetClock(nullptr);
  return 0;
}
