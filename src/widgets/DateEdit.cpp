#include "widgets/DateEdit.h"

#include <QCalendarWidget>

#include "widgets/Events.h"

TDateEdit::TDateEdit(QWidget* parent) : QDateEdit(parent), style_(this, [this] { Restyle(); }) {
  setAttribute(Qt::WA_Hover);
  setCalendarPopup(true);
  setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  setMinimumDate(QDate(1900, 1, 1));
  setMaximumDate(QDate(9999, 12, 31));
  setDate(QDate::currentDate());
  setFixedHeight(21);
  connect(this, &QDateEdit::dateChanged, this, [this](const QDate&) { widgets::Fire(OnChange); });
  Restyle();
}

void TDateEdit::SetDate(const QDate& d) {
  if (!d.isValid() || d == date()) return;
  widgets::AsProgramChange([&] { setDate(d); });
}

void TDateEdit::SetColor(const QColor& c) {
  if (c == fill_) return;
  fill_ = c;
  Restyle();
}

void TDateEdit::Restyle() {
  const QString cls = QStringLiteral("TDateEdit");
  widgets::ApplyEditStyle(this, style_.Get(), cls, fill_, widgets::FlatDropDownSheet(cls));
  update();
}

void TDateEdit::paintEvent(QPaintEvent* e) {
  QDateEdit::paintEvent(e);
  if (TStyleController* s = style_.Get()) widgets::PaintDropDownArrow(this, *s);
}
