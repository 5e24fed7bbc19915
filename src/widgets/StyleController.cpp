#include "widgets/StyleController.h"

#include <QPainter>
#include <QPainterPath>

TStyleController::TStyleController(QObject* parent)
    : QObject(parent),
      border_(widgets::DefaultEditBorder()),
      hot_(0x1C, 0x82, 0xB3),
      hotFill_(0xDD, 0xEF, 0xFA) {}

void TStyleController::Set(QColor& field, const QColor& c) {
  if (c == field) return;
  field = c;
  emit Changed();
}

void TStyleController::SetBorderColor(const QColor& c) {
  Set(border_, c);
}
void TStyleController::SetHotColor(const QColor& c) {
  Set(hot_, c);
}
void TStyleController::SetHotFill(const QColor& c) {
  Set(hotFill_, c);
}

void TStyleController::SetHotTrack(bool on) {
  if (on == hotTrack_) return;
  hotTrack_ = on;
  emit Changed();
}

void TStyleController::SetFlatButtons(bool on) {
  if (on == flat_) return;
  flat_ = on;
  emit Changed();
}

QString TStyleController::Sheet(const QString& cls, const QColor& fill) const {
  QString sheet = QStringLiteral(
                      "%1 { border: 1px solid %2; border-radius: 0px; background-color: %3;"
                      " color: black; padding: 0px 1px; }"
                      "%1:disabled { color: #808080; }")
                      .arg(cls, border_.name(), fill.name());
  if (hotTrack_)
    sheet += QStringLiteral("%1:hover { border: 1px solid %2; }").arg(cls, hot_.name());
  return sheet;
}

namespace widgets {

void ApplyEditStyle(QWidget* editor, const TStyleController* style, const QString& cls,
                    const QColor& fill, const QString& extra) {
  if (style) {
    editor->setStyleSheet(style->Sheet(cls, fill) + extra);
    return;
  }
  editor->setStyleSheet(QString());
  QPalette pal = editor->palette();
  pal.setColor(QPalette::Base, fill);
  editor->setPalette(pal);
}

QString FlatDropDownSheet(const QString& cls) {
  return QStringLiteral(
             "%1::drop-down { subcontrol-origin: padding; subcontrol-position: top right;"
             " width: 15px; border: none; background: transparent; }"
             "%1::down-arrow { image: none; width: 0px; height: 0px; }")
      .arg(cls);
}

void PaintDropDownArrow(QWidget* field, const TStyleController& style) {
  QPainter p(field);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = !field->isEnabled()                         ? QColor(0xA0, 0xA0, 0xA0)
                   : (style.HotTrack() && field->underMouse()) ? style.HotColor()
                                                               : style.BorderColor();
  const int w = field->width(), h = field->height();
  if (!style.FlatButtons()) {
    p.setPen(c);
    p.drawLine(w - 16, 2, w - 16, h - 3);
  }
  const QPointF mid(w - 8.5, h / 2.0 + 1);
  QPainterPath arrow;
  arrow.moveTo(mid.x() - 4, mid.y() - 2);
  arrow.lineTo(mid.x() + 4, mid.y() - 2);
  arrow.lineTo(mid.x(), mid.y() + 2);
  arrow.closeSubpath();
  p.fillPath(arrow, c);
}

}  // namespace widgets
