#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

// What a bar chart shows: one bar per group, left to right; with several sets
// the sets stack, the first at the bottom.
struct TBarChartData {
  QString GroupAxisTitle;
  QString ValueAxisTitle;
  QStringList Groups;
  QStringList SetNames;
  QList<QList<double>> Values;  // [set][group]
  QStringList ToolTips;         // per group: what hovering its bar shows
};

// A chart view from the chart library, which is loaded only when a chart is
// first shown (linking the charts module would cost every user its memory).
class TBarChartView : public QWidget {
 public:
  using QWidget::QWidget;
  ~TBarChartView() override = default;
  virtual void SetData(const TBarChartData& data) = 0;
  // The whole chart, also what is scrolled out of view.
  virtual QImage Picture() = 0;
  // Bars are never drawn thinner than this many pixels: a chart that would need
  // them thinner grows wider than its view and scrolls.
  static constexpr int kMinBarPixels = 2;
};

namespace widgets {

using BarChartMaker = std::function<TBarChartView*(QWidget* parent)>;

// The chart library's entry: TBarChartView* (QWidget* parent).
inline constexpr const char* kBarChartEntry = "talvenor_make_bar_chart";

// Loads the chart library at path and gives its maker, or an empty maker and
// the loader's message in error.
BarChartMaker LoadBarChartLibrary(const QString& path, QString* error);

// A maker that loads the chart library at path on its first call. When the
// library cannot be loaded it makes nothing (null views) and says why once on
// standard error.
BarChartMaker BarChartOnFirstUse(const QString& path);

}  // namespace widgets
