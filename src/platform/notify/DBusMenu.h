#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

namespace platform {

class DBusMenuAdaptor;

// A menu exported on the session bus (com.canonical.dbusmenu), so that a tray
// host shows it itself, in its own place and look. Choosing an entry triggers
// its action on this side, after the host's call has been answered. The
// exporter follows the menu's entries as they are added, changed or removed.
// Its calls are answered by its adaptor; QtDBus keeps the call in progress on
// the exported object (the QDBusContext), which lets the adaptor answer with an error.
class DBusMenuExporter : public QObject, public QDBusContext {
  Q_OBJECT
 public:
  DBusMenuExporter(QDBusConnection bus, const QString& path, QMenu* menu);
  ~DBusMenuExporter() override;

  QString Path() const { return path_; }
  // (A menu being destroyed is no menu any more: nothing is read from it.)
  QMenu* Menu() const { return qobject_cast<QMenu*>(menu_.data()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class DBusMenuAdaptor;
  // Submenus deeper than this many menus in all are not looked into.
  static constexpr qsizetype kMaxMenus = 16;
  int IdOf(QAction* action);
  QAction* ActionOf(int id) const;
  bool InMenu(QAction* action) const;
  // Watches a menu (the top one or a submenu) for entries added, changed or removed.
  void Follow(QMenu* menu);
  void Changed();

  QDBusConnection bus_;
  QString path_;
  QPointer<QWidget> menu_;
  QList<QPointer<QMenu>> followed_;
  DBusMenuAdaptor* adaptor_ = nullptr;
  QHash<QAction*, int> ids_;
  int nextId_ = 1;  // 0 is the menu itself
  uint revision_ = 1;
  bool changePending_ = false;
};

}  // namespace platform
