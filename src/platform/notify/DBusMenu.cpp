#include "platform/notify/DBusMenu.h"

#include <QAction>
#include <QActionEvent>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

namespace platform {

// One entry and, to the depth asked for, the entries below it.
struct DBusMenuLayoutItem {
  int id = 0;
  QVariantMap properties;
  QList<DBusMenuLayoutItem> children;
};

// One entry's properties.
struct DBusMenuItem {
  int id = 0;
  QVariantMap properties;
};

// An event the host reports for an entry ("clicked", "hovered", ...).
struct DBusMenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};

}  // namespace platform

Q_DECLARE_METATYPE(platform::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(platform::DBusMenuItem)
Q_DECLARE_METATYPE(platform::DBusMenuEvent)

namespace platform {

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuLayoutItem& item) {
  a.beginStructure();
  a << item.id << item.properties;
  a.beginArray(qMetaTypeId<QDBusVariant>());
  for (const DBusMenuLayoutItem& child : item.children)
    a << QDBusVariant(QVariant::fromValue(child));
  a.endArray();
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuLayoutItem& item) {
  a.beginStructure();
  a >> item.id >> item.properties;
  a.beginArray();
  while (!a.atEnd()) {
    QDBusVariant child;
    a >> child;  // nobody sends us a layout: children are not read back
  }
  a.endArray();
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuItem& item) {
  a.beginStructure();
  a << item.id << item.properties;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuItem& item) {
  a.beginStructure();
  a >> item.id >> item.properties;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuEvent& e) {
  a.beginStructure();
  a << e.id << e.eventId << e.data << e.timestamp;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuEvent& e) {
  a.beginStructure();
  a >> e.id >> e.eventId >> e.data >> e.timestamp;
  a.endStructure();
  return a;
}

// Anyone on the session bus may call the menu, and each call runs on the
// user-interface thread: a request may name this many entries and properties
// at most, and a larger one is answered with an error at once.
constexpr qsizetype kMaxIdsPerCall = 1024;
constexpr qsizetype kMaxNamesPerCall = 64;
// Closer together than any two choices of a hand: a further "clicked" is a
// repeat (a flood) and is dropped, as the item drops repeated activations.
constexpr qint64 kRepeatClickMs = 100;

class DBusMenuAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ Version)
  Q_PROPERTY(QString TextDirection READ TextDirection)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

 public:
  explicit DBusMenuAdaptor(DBusMenuExporter* exporter)
      : QDBusAbstractAdaptor(exporter), exporter_(exporter) {
    setAutoRelaySignals(false);
  }

  uint Version() const { return 3; }
  QString TextDirection() const { return QStringLiteral("ltr"); }
  QString Status() const { return QStringLiteral("normal"); }
  QStringList IconThemePath() const { return {}; }

 public slots:
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 platform::DBusMenuLayoutItem& layout) {
    if (!WithinLimits(0, propertyNames.size()) || !KnownId(parentId)) return 0;
    layout = Layout(parentId, recursionDepth, propertyNames);
    return exporter_->revision_;
  }

  QList<platform::DBusMenuItem> GetGroupProperties(const QList<int>& ids,
                                                   const QStringList& propertyNames) {
    QList<DBusMenuItem> out;
    if (!WithinLimits(ids.size(), propertyNames.size())) return out;
    for (int id : ids) {
      if (id != 0 && !exporter_->ActionOf(id)) continue;
      out << DBusMenuItem{id, Properties(id, propertyNames)};
    }
    return out;
  }

  QDBusVariant GetProperty(int id, const QString& name) {
    if (!KnownId(id)) return {};
    const QVariant value = Properties(id, {name}).value(name, Default(name));
    if (!value.isValid()) {
      Refuse(QDBusError::InvalidArgs, QStringLiteral("no property %1").arg(name));
      return {};
    }
    return QDBusVariant(value);
  }

  void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp) {
    (void)data, (void)timestamp;
    if (eventId != QLatin1String("clicked")) return;
    QPointer<QAction> action = exporter_->ActionOf(id);
    if (!action) return;
    if (lastClick_.isValid() && lastClick_.elapsed() < kRepeatClickMs) return;
    lastClick_.start();
    // After the answer: the entry's handler may run a while, or end the program.
    QTimer::singleShot(0, exporter_, [action] {
      if (action && action->isEnabled()) action->trigger();
    });
  }

  QList<int> EventGroup(const QList<platform::DBusMenuEvent>& events) {
    QList<int> unknown;
    if (!WithinLimits(events.size(), 0)) return unknown;
    for (const DBusMenuEvent& e : events) {
      if (e.id != 0 && !exporter_->ActionOf(e.id))
        unknown << e.id;
      else
        Event(e.id, e.eventId, e.data, e.timestamp);
    }
    return unknown;
  }

  bool AboutToShow(int id) {
    KnownId(id);
    return false;
  }

  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    if (!WithinLimits(ids.size(), 0)) return {};
    for (int id : ids)
      if (id != 0 && !exporter_->ActionOf(id)) idErrors << id;
    return {};
  }

 signals:
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  // Answers the call in progress with an error (the slot's own result is then
  // not sent).
  void Refuse(QDBusError::ErrorType type, const QString& text) {
    if (exporter_->calledFromDBus()) exporter_->sendErrorReply(type, text);
  }
  bool WithinLimits(qsizetype ids, qsizetype names) {
    if (ids <= kMaxIdsPerCall && names <= kMaxNamesPerCall) return true;
    Refuse(QDBusError::LimitsExceeded,
           QStringLiteral("at most %1 entries and %2 property names per call")
               .arg(kMaxIdsPerCall)
               .arg(kMaxNamesPerCall));
    return false;
  }
  bool KnownId(int id) {
    if (id == 0 || exporter_->ActionOf(id)) return true;
    Refuse(QDBusError::InvalidArgs, QStringLiteral("no menu entry %1").arg(id));
    return false;
  }
  // What a property that an entry does not carry stands for; invalid for a
  // name the protocol does not know.
  static QVariant Default(const QString& name) {
    static const QVariantMap defaults{
        {QStringLiteral("type"), QStringLiteral("standard")},
        {QStringLiteral("label"), QString()},
        {QStringLiteral("enabled"), true},
        {QStringLiteral("visible"), true},
        {QStringLiteral("icon-name"), QString()},
        {QStringLiteral("icon-data"), QByteArray()},
        {QStringLiteral("accessible-desc"), QString()},
        {QStringLiteral("toggle-type"), QString()},
        {QStringLiteral("toggle-state"), -1},
        {QStringLiteral("children-display"), QString()},
        {QStringLiteral("disposition"), QStringLiteral("normal")},
    };
    return defaults.value(name);
  }

  // The toolkit marks a mnemonic with '&' ("&&" is an '&'); the protocol with
  // '_' ("__" is an '_').
  static QString Label(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      if (c == QLatin1Char('_')) {
        out += QLatin1String("__");
      } else if (c == QLatin1Char('&')) {
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
          out += QLatin1Char('&');
          ++i;
        } else {
          out += QLatin1Char('_');
        }
      } else {
        out += c;
      }
    }
    return out;
  }

  QVariantMap Properties(int id, const QStringList& names) const {
    QVariantMap p;
    if (id == 0) {
      p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (QAction* a = exporter_->ActionOf(id)) {
      if (a->isSeparator()) {
        p.insert(QStringLiteral("type"), QStringLiteral("separator"));
      } else {
        p.insert(QStringLiteral("label"), Label(a->text()));
      }
      if (a->menu()) p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
      if (!a->isEnabled()) p.insert(QStringLiteral("enabled"), false);
      if (!a->isVisible()) p.insert(QStringLiteral("visible"), false);
    }
    if (!names.isEmpty()) {
      const QSet<QString> wanted(names.begin(), names.end());
      for (auto it = p.begin(); it != p.end();) it = wanted.contains(it.key()) ? ++it : p.erase(it);
    }
    return p;
  }

  DBusMenuLayoutItem Layout(int id, int depth, const QStringList& names) const {
    DBusMenuLayoutItem item{id, Properties(id, names), {}};
    QAction* action = id == 0 ? nullptr : exporter_->ActionOf(id);
    QMenu* menu = id == 0 ? exporter_->Menu() : action ? action->menu() : nullptr;
    if (depth != 0 && menu) {
      for (QAction* a : menu->actions())
        item.children << Layout(exporter_->IdOf(a), depth < 0 ? -1 : depth - 1, names);
    }
    return item;
  }

  DBusMenuExporter* exporter_;
  QElapsedTimer lastClick_;
};

DBusMenuExporter::DBusMenuExporter(QDBusConnection bus, const QString& path, QMenu* menu)
    : bus_(std::move(bus)), path_(path), menu_(menu) {
  static const bool registered = [] {
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<QList<DBusMenuItem>>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<QList<DBusMenuEvent>>();
    qDBusRegisterMetaType<QList<int>>();
    return true;
  }();
  (void)registered;
  adaptor_ = new DBusMenuAdaptor(this);
  if (menu) Follow(menu);
  if (bus_.isConnected()) bus_.registerObject(path_, this, QDBusConnection::ExportAdaptors);
}

DBusMenuExporter::~DBusMenuExporter() {
  for (const QPointer<QMenu>& m : followed_)
    if (m) m->removeEventFilter(this);
  if (bus_.isConnected()) bus_.unregisterObject(path_);
}

void DBusMenuExporter::Follow(QMenu* menu) {
  if (followed_.contains(menu)) return;
  followed_ << menu;
  menu->installEventFilter(this);
  for (QAction* a : menu->actions()) IdOf(a);
}

int DBusMenuExporter::IdOf(QAction* action) {
  // An entry that opens a submenu brings the submenu's entries along.
  if (QMenu* sub = action->menu(); sub && sub != menu_.data()) Follow(sub);
  auto it = ids_.find(action);
  if (it != ids_.end()) return it.value();
  const int id = nextId_++;
  ids_.insert(action, id);
  connect(action, &QObject::destroyed, this, [this, action] { ids_.remove(action); });
  return id;
}

// Only entries that are in the menu now, at any depth, answer to their id.
bool DBusMenuExporter::InMenu(QAction* action) const {
  QList<QMenu*> menus{Menu()};
  for (qsizetype i = 0; i < menus.size() && i < kMaxMenus; ++i) {
    if (!menus[i]) continue;
    for (QAction* a : menus[i]->actions()) {
      if (a == action) return true;
      if (a->menu() && !menus.contains(a->menu())) menus << a->menu();
    }
  }
  return false;
}

QAction* DBusMenuExporter::ActionOf(int id) const {
  if (!Menu()) return nullptr;
  for (auto it = ids_.begin(); it != ids_.end(); ++it)
    if (it.value() == id && InMenu(it.key())) return it.key();
  return nullptr;
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
  QMenu* watchedMenu = qobject_cast<QMenu*>(watched);
  if (Menu() && watchedMenu && followed_.contains(watchedMenu) &&
      (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionChanged ||
       event->type() == QEvent::ActionRemoved)) {
    if (event->type() == QEvent::ActionAdded) IdOf(static_cast<QActionEvent*>(event)->action());
    Changed();
  }
  return false;
}

// Changes come in bursts (a caption and its state): the host hears once.
void DBusMenuExporter::Changed() {
  if (changePending_) return;
  changePending_ = true;
  QTimer::singleShot(0, this, [this] {
    changePending_ = false;
    ++revision_;
    emit adaptor_->LayoutUpdated(revision_, 0);
  });
}

}  // namespace platform

#include "DBusMenu.moc"
