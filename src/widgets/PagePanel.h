#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>

namespace widgets {

// The ground of the pages' content panels.
inline QColor PageGround() {
  return QColor(0xD9, 0xE8, 0xF0);
}

// The pages' own font for labels, editors and test buttons: 宋体, 12 pixels
// unless told otherwise.
inline QFont PageFont(int pixels = 12, bool bold = false) {
  QFont f(QStringLiteral("宋体"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// Black text whatever the desktop's palette says.
inline void PaintBlack(QWidget* w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  pal.setColor(QPalette::Text, Qt::black);
  pal.setColor(QPalette::ButtonText, Qt::black);
  w->setPalette(pal);
}

// A transparent black label of the page at its natural size.
inline QLabel* PageLabel(QWidget* parent, const char* name, const QString& caption, int x, int y,
                         const QFont& font = PageFont()) {
  auto* l = new QLabel(caption, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setFont(font);
  l->setAttribute(Qt::WA_TranslucentBackground);
  l->setAutoFillBackground(false);
  PaintBlack(l);
  l->move(x, y);
  l->adjustSize();
  return l;
}

}  // namespace widgets

// The content panel of a page: 625 x 386, no bevel, its own ground colour (not
// the button face of the window that hosts it), Tahoma 11 px for anything that
// has no font of its own.
inline void SetupPagePanel(QFrame* panel, const QColor& ground = widgets::PageGround()) {
  panel->setObjectName(QStringLiteral("pnForm"));
  panel->setFixedSize(625, 386);
  panel->setFrameShape(QFrame::NoFrame);
  panel->setAutoFillBackground(true);
  panel->setBackgroundRole(QPalette::Window);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, ground);
  panel->setPalette(pal);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(11);
  panel->setFont(tahoma);
}
