// The chart view, in a library of its own that the program loads the first time
// a chart is shown: the charts module costs memory that a user who never looks
// at a chart should not pay.
#include <QAbstractBarSeries>
#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <utility>

#include "widgets/BarChart.h"

namespace {

// Bars take this share of their group's width; the rest is the gap.
constexpr double kBarShare = 0.8;
// Groups narrower than this many pixels get bars without gaps.
constexpr int kGappedPitch = 6;
// Room above the plot for the legend of a stack.
constexpr int kLegendHeight = 24;
// What the chart spends beside the plot: the value axis with its labels and title.
constexpr int kChartFrame = 90;

class BarChartView : public TBarChartView {
 public:
  explicit BarChartView(QWidget* parent)
      : TBarChartView(parent), scroll_(new QScrollArea(this)), view_(new QChartView) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setRenderHint(QPainter::Antialiasing, false);
    view_->setChart(&chart_);
    scroll_->setWidget(view_);
    chart_.setAnimationOptions(QChart::NoAnimation);
    chart_.setBackgroundRoundness(0);
    chart_.setMargins(QMargins(2, 2, 6, 2));
    // The legend stands at the top left, where a chart wider than its view
    // starts, not centred over the whole width.
    chart_.legend()->detachFromChart();
    chart_.legend()->setAlignment(Qt::AlignTop);
    chart_.legend()->setBackgroundVisible(false);
  }

  ~BarChartView() override {
    // The chart is ours, not the view's.
    view_->setChart(new QChart);
  }

  void SetData(const TBarChartData& data) override {
    data_ = data;
    chart_.removeAllSeries();
    for (QAbstractAxis* a : chart_.axes()) {
      chart_.removeAxis(a);
      if (a != groupAxis_) delete a;
    }
    delete groupAxis_;  // also when it was off the chart
    groupAxis_ = nullptr;
    labelled_.clear();
    const bool stacked = data_.Values.size() > 1;
    const int n = static_cast<int>(data_.Groups.size());
    // Stack tops per group, bottom set first.
    QList<QList<double>> tops;
    QList<double> base(n, 0.0);
    double top = 0.0;
    for (const QList<double>& set : data_.Values) {
      for (int g = 0; g < n; ++g) {
        base[g] += set.value(g);
        top = std::max(top, base[g]);
      }
      tops << base;
    }
    // Narrow bars with gaps between them alias into uneven stripes, so bars
    // only a few pixels wide touch; touching bars are one outline, drawn as one
    // stepped area per set (thousands of bar items cost far more to make).
    const bool narrow = n * kGappedPitch > std::max(1, width() - kChartFrame);
    const QList<QAbstractSeries*> series = narrow ? SteppedAreas(tops) : Bars();
    chart_.legend()->setVisible(stacked);
    chart_.setMargins(QMargins(2, stacked ? kLegendHeight : 2, 6, 2));
    chart_.legend()->setGeometry(QRectF(kChartFrame / 2, 2, 320, kLegendHeight));

    auto* values = new QValueAxis;
    values->setTitleText(data_.ValueAxisTitle);
    values->setRange(0.0, top > 0 ? top : 1.0);
    values->applyNiceNumbers();
    values->setLabelFormat(top >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    chart_.addAxis(values, Qt::AlignLeft);

    groupAxis_ = new QCategoryAxis;
    groupAxis_->setTitleText(data_.GroupAxisTitle);
    groupAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    groupAxis_->setGridLineVisible(false);
    for (QAbstractSeries* s : series) s->attachAxis(values);
    Fit();  // puts the group axis on the chart, with its labels
    for (auto& [line, points] : steps_) line->replace(points);
    steps_.clear();
  }

  QImage Picture() override {
    Fit();
    // The chart lays itself out, the scene takes changes and the items of
    // replaced series and axes go on posted events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view_->grab().toImage();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    TBarChartView::resizeEvent(e);
    Fit();
  }

 private:
  void ShowToolTip(bool on, int group) {
    if (on && group >= 0 && group < data_.ToolTips.size())
      QToolTip::showText(QCursor::pos(), data_.ToolTips[group], view_);
    else
      QToolTip::hideText();
  }

  QList<QAbstractSeries*> Bars() {
    QAbstractBarSeries* series = data_.Values.size() > 1
                                     ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                     : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->setBarWidth(kBarShare);
    for (int s = 0; s < data_.Values.size(); ++s) {
      auto* set = new QBarSet(data_.SetNames.value(s));
      set->setBorderColor(Qt::transparent);
      set->append(data_.Values[s]);
      series->append(set);
    }
    chart_.addSeries(series);
    connect(series, &QAbstractBarSeries::hovered, this,
            [this](bool on, int index, QBarSet*) { ShowToolTip(on, index); });
    return {series};
  }

  // Group g's bar spans g - 0.5 to g + 0.5 on the group axis. A stack is
  // drawn as areas from zero up to each set's top, the highest first, each
  // lower one over it: an area with a lower line of its own costs a third more
  // to make (each line's outline is traced for the pointer, at every change of
  // the axes, so the lines get their points only once the axes stand).
  QList<QAbstractSeries*> SteppedAreas(const QList<QList<double>>& tops) {
    QList<QAbstractSeries*> out;
    for (qsizetype s = tops.size() - 1; s >= 0; --s) {
      QList<QPointF> points;
      points.reserve(2 * tops[s].size());
      for (int g = 0; g < tops[s].size(); ++g)
        points << QPointF(g - 0.5, tops[s][g]) << QPointF(g + 0.5, tops[s][g]);
      auto* upper = new QLineSeries;
      steps_.append({upper, points});
      auto* area = new QAreaSeries(upper);
      upper->setParent(area);
      area->setName(data_.SetNames.value(s));
      area->setPen(Qt::NoPen);
      out.prepend(area);
    }
    // Added top set first, so that the lower sets lie over it; the sets keep
    // the theme's colours in their own order, as bars would have them.
    QList<QColor> colours;
    for (qsizetype s = out.size() - 1; s >= 0; --s) {
      auto* area = static_cast<QAreaSeries*>(out[s]);
      chart_.addSeries(area);
      colours << area->color();
      connect(area, &QAreaSeries::hovered, this, [this](const QPointF& at, bool on) {
        ShowToolTip(on, static_cast<int>(std::lround(at.x())));
      });
    }
    for (qsizetype s = 0; s < out.size(); ++s)
      static_cast<QAreaSeries*>(out[s])->setColor(colours[s]);
    return out;
  }

  // Sizes the chart to the view, wider when the bars would be thinner than the
  // least width, and labels only as many groups as fit side by side.
  void Fit() {
    const int n = static_cast<int>(data_.Groups.size());
    const int avail = std::max(1, width());
    // Touching bars need no room for gaps.
    const int pitch = kMinBarPixels;
    const int wanted = n * pitch + kChartFrame;
    const bool scrolls = wanted > avail;
    const int bar = scrolls ? scroll_->horizontalScrollBar()->sizeHint().height() : 0;
    view_->resize(std::max(avail, wanted), std::max(1, height() - bar));
    if (!groupAxis_) return;
    const QFontMetrics fm(groupAxis_->labelsFont());
    int label = 0;
    for (const QString& g : data_.Groups) label = std::max(label, fm.horizontalAdvance(g));
    const double plot = std::max(1, view_->width() - kChartFrame);
    const double groupWidth = n > 0 ? plot / n : plot;
    const int step = std::max(1, static_cast<int>(std::ceil((label + 12) / groupWidth)));
    // A label stands centred under its bar: none so near the right end that
    // it would be cut there.
    QList<int> labelled;
    for (int i = 0; i < n; i += step)
      if (i == 0 || (n - 1 - i + 0.5) * groupWidth + 6 >= label / 2.0) labelled << i;
    const bool onChart = chart_.axes().contains(groupAxis_);
    // (Compared by size first: Qt compares the memory of two empty lists.)
    if (onChart && labelled.size() == labelled_.size() &&
        (labelled.isEmpty() || labelled == labelled_))
      return;
    labelled_ = labelled;
    // Off the chart while its labels change: on it, every label added lays
    // out all the others again.
    const QList<QAbstractSeries*> series = chart_.series();
    if (onChart) chart_.removeAxis(groupAxis_);
    for (const QString& l : groupAxis_->categoriesLabels()) groupAxis_->remove(l);
    groupAxis_->setStartValue(-0.5);
    for (int i : labelled) groupAxis_->append(data_.Groups[i], i);
    groupAxis_->setRange(-0.5, n - 0.5);
    chart_.addAxis(groupAxis_, Qt::AlignBottom);
    for (QAbstractSeries* s : series) s->attachAxis(groupAxis_);
  }

  QScrollArea* scroll_;
  QChartView* view_;
  QChart chart_;
  QCategoryAxis* groupAxis_ = nullptr;
  QList<int> labelled_;                                   // the groups whose labels the axis shows
  QList<std::pair<QLineSeries*, QList<QPointF>>> steps_;  // lines still to fill
  TBarChartData data_;
};

}  // namespace

extern "C" Q_DECL_EXPORT TBarChartView* talvenor_make_bar_chart(QWidget* parent) {
  return new BarChartView(parent);
}
