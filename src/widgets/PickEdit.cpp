#include "widgets/PickEdit.h"

#include "widgets/Events.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QStyleOptionComboBox>

namespace widgets {

// The field of a drop-down edit; keeps the text unselected on focus when asked.
class PickLineEdit : public QLineEdit {
 public:
  explicit PickLineEdit(TPickEdit* owner) : QLineEdit(owner), owner_(owner) {}

 protected:
  void focusInEvent(QFocusEvent* e) override {
    QLineEdit::focusInEvent(e);
    if (!owner_->AutoSelect()) {
      deselect();
      setCursorPosition(text().size());
    }
  }

 private:
  TPickEdit* owner_;
};

}  // namespace widgets

TPickEdit::TPickEdit(Mode mode, QWidget* parent)
    : QComboBox(parent), mode_(mode), style_(this, [this] { Restyle(); }) {
  setEditable(true);
  edit_ = new widgets::PickLineEdit(this);
  setLineEdit(edit_);
  // Typing must reach the handlers as typed: no completion, no list insertion.
  setCompleter(nullptr);
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(10);
  setFixedHeight(21);
  if (mode_ == Mode::PickOnly) {
    edit_->setReadOnly(true);
    edit_->installEventFilter(this);
  }
  connect(edit_, &QLineEdit::textChanged, this, [this] { CheckChange(); });
  Restyle();
}

TPickEdit::~TPickEdit() = default;

QString TPickEdit::Text() const {
  return edit_->text();
}

void TPickEdit::SetText(const QString& text) {
  if (text == edit_->text()) return;
  widgets::AsProgramChange([&] { Assign(text); });
}

void TPickEdit::Assign(const QString& text) {
  // The current index follows the text (-1 for a foreign one), so that picking
  // any item afterwards is a real change of the list's choice.
  updating_ = true;
  setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
  edit_->setText(text);
  updating_ = false;
  CheckChange();
}

QStringList TPickEdit::Items() const {
  QStringList items;
  for (int i = 0; i < count(); ++i) items << itemText(i);
  return items;
}

void TPickEdit::SetItems(const QStringList& items) {
  widgets::AsProgramChange([&] { AssignItems(items); });
}

void TPickEdit::AssignItems(const QStringList& items) {
  const QString text = edit_->text();
  updating_ = true;
  clear();
  addItems(items);
  setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
  edit_->setText(text);
  updating_ = false;
  CheckChange();
}

int TPickEdit::ItemIndex() const {
  return findText(edit_->text(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TPickEdit::SetColor(const QColor& c) {
  if (c == fill_) return;
  fill_ = c;
  Restyle();
}

void TPickEdit::CheckChange() {
  if (updating_) return;
  const QString now = edit_->text();
  if (now == last_) return;
  last_ = now;
  widgets::Fire(OnChange);
}

void TPickEdit::Restyle() {
  // The arrow of the flat drop-down button is painted by paintEvent.
  const QString cls = QStringLiteral("TPickEdit");
  widgets::ApplyEditStyle(this, style_.Get(), cls, fill_, widgets::FlatDropDownSheet(cls));
  update();
}

bool TPickEdit::eventFilter(QObject* watched, QEvent* event) {
  // A pick-only field opens its list when clicked, as a drop-down list does.
  if (watched == edit_ && event->type() == QEvent::MouseButtonPress && isEnabled()) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton) {
      showPopup();
      return true;
    }
  }
  return QComboBox::eventFilter(watched, event);
}

void TPickEdit::paintEvent(QPaintEvent* e) {
  QComboBox::paintEvent(e);
  if (TStyleController* s = style_.Get()) widgets::PaintDropDownArrow(this, *s);
}
