// The chart view, in a library of its own that the program loads the first time
// a chart is shown: the charts module costs memory that a user who never looks
// at a chart should not pay.
#include <QAbstractBarSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "widgets/BarChart.h"

namespace {

// Bars take this share of their group's width; the rest is the gap.
constexpr double kBarShare = 0.8;
// Groups narrower than this many pixels get bars without gaps.
constexpr int kGappedPitch = 6;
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
    chart_.legend()->setAlignment(Qt::AlignTop);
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
      delete a;
    }
    groupAxis_ = nullptr;
    const bool stacked = data_.Values.size() > 1;
    QAbstractBarSeries* series = stacked ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                         : static_cast<QAbstractBarSeries*>(new QBarSeries);
    // Narrow bars with gaps between them alias into uneven stripes: bars only a
    // few pixels wide touch instead.
    const bool narrow = data_.Groups.size() * kGappedPitch > std::max(1, width() - kChartFrame);
    series->setBarWidth(narrow ? 1.0 : kBarShare);
    double top = 0.0;
    QList<double> stackTops(data_.Groups.size(), 0.0);
    for (int s = 0; s < data_.Values.size(); ++s) {
      auto* set = new QBarSet(data_.SetNames.value(s));
      set->setBorderColor(Qt::transparent);
      set->append(data_.Values[s]);
      series->append(set);
      for (int g = 0; g < data_.Values[s].size() && g < stackTops.size(); ++g)
        stackTops[g] += data_.Values[s][g];
    }
    for (double v : stackTops) top = std::max(top, v);
    chart_.addSeries(series);
    chart_.legend()->setVisible(stacked);

    auto* values = new QValueAxis;
    values->setTitleText(data_.ValueAxisTitle);
    values->setRange(0.0, top > 0 ? top : 1.0);
    values->applyNiceNumbers();
    values->setLabelFormat(top >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    chart_.addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);

    groupAxis_ = new QCategoryAxis;
    groupAxis_->setTitleText(data_.GroupAxisTitle);
    groupAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    groupAxis_->setGridLineVisible(false);
    chart_.addAxis(groupAxis_, Qt::AlignBottom);
    series->attachAxis(groupAxis_);

    connect(series, &QAbstractBarSeries::hovered, this, [this](bool on, int index, QBarSet*) {
      if (on)
        QToolTip::showText(QCursor::pos(), data_.ToolTips.value(index), view_);
      else
        QToolTip::hideText();
    });
    Fit();
  }

  QImage Picture() override {
    Fit();
    return view_->grab().toImage();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    TBarChartView::resizeEvent(e);
    Fit();
  }

 private:
  // Sizes the chart to the view, wider when the bars would be thinner than the
  // least width, and labels only as many groups as fit side by side.
  void Fit() {
    const int n = static_cast<int>(data_.Groups.size());
    const int avail = std::max(1, width());
    const int pitch = static_cast<int>(std::ceil(kMinBarPixels / kBarShare)) + 1;
    const int wanted = n * pitch + kChartFrame;
    const bool scrolls = wanted > avail;
    const int bar = scrolls ? scroll_->horizontalScrollBar()->sizeHint().height() : 0;
    view_->resize(std::max(avail, wanted), std::max(1, height() - bar));
    if (!groupAxis_) return;
    const double plot = std::max(1, view_->width() - kChartFrame);
    const double groupWidth = n > 0 ? plot / n : plot;
    const QFontMetrics fm(groupAxis_->labelsFont());
    int label = 0;
    for (const QString& g : data_.Groups) label = std::max(label, fm.horizontalAdvance(g));
    const int step = std::max(1, static_cast<int>(std::ceil((label + 12) / groupWidth)));
    // A label stands centred under its bar: the last may reach past the plot.
    chart_.setMargins(QMargins(2, 2, std::max(6, label / 2), 2));
    for (const QString& l : groupAxis_->categoriesLabels()) groupAxis_->remove(l);
    groupAxis_->setStartValue(-0.5);
    for (int i = 0; i < n; i += step) groupAxis_->append(data_.Groups[i], i);
    groupAxis_->setRange(-0.5, n - 0.5);
  }

  QScrollArea* scroll_;
  QChartView* view_;
  QChart chart_;
  QCategoryAxis* groupAxis_ = nullptr;
  TBarChartData data_;
};

}  // namespace

extern "C" Q_DECL_EXPORT TBarChartView* talvenor_make_bar_chart(QWidget* parent) {
  return new BarChartView(parent);
}
