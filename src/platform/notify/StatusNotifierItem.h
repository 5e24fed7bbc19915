#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <memory>

#include "platform/notify/DBusMenu.h"
#include "platform/notify/TrayWay.h"

namespace platform {

class StatusNotifierAdaptor;

// One icon as a StatusNotifierItem on the session bus (the tray of KDE
// Plasma, the Xfce and LXQt panels, GNOME's AppIndicator extension, waybar).
// It has a connection of its own, so several icons never share an object path.
// Every call to the host is asynchronous.
//
// Hosts send one activate per click and no double click: an activate is the
// gesture that opens the program, so it comes back as a whole double click.
// With a menu set, the host shows it itself; otherwise its context request
// comes back as the right button at the position the host gives. A request that repeats one handled
// a moment ago is dropped, so a host that floods them cannot pile up menus or windows.
//
// It registers once with each watcher: GNOME's AppIndicator extension resets
// an item that registers again and sometimes drops it for good. A new owner of
// the watcher's name gets the item at once; a watcher that drops the item while
// it stays on the bus gets it again after a short wait, a few times at most.
class StatusNotifierItem : public QObject, public TrayWay {
  Q_OBJECT
 public:
  // serial tells this process's items apart in their bus names.
  explicit StatusNotifierItem(unsigned serial);
  ~StatusNotifierItem() override;

  Kind WayKind() const override { return Kind::StatusNotifier; }
  // Registers the item with the watcher, unless it is registered with the
  // watcher there now or on its way to it.
  void Dock() override;
  void SetIcon(const QIcon& icon) override;
  void SetToolTip(const QString& text) override;
  // Exported for the host to show (the Xfce panel shows only such a menu).
  void SetMenu(QMenu* menu) override;

  bool Connected() const;
  QString ServiceName() const { return service_; }

 private slots:
  void WatcherOwnerChanged(const QString& name, const QString& before, const QString& now);
  void ItemUnregistered(const QString& name);

 private:
  friend class StatusNotifierAdaptor;
  void Register();
  bool IsOurs(const QString& name) const;
  enum Request { kActivate, kContext, kSecondary, kRequests };
  void Requested(Request r, int x, int y);

  QElapsedTimer last_[kRequests];
  QDBusConnection bus_;
  QString service_;
  QIcon icon_;
  QString toolTip_;
  StatusNotifierAdaptor* adaptor_ = nullptr;
  QString registeredWith_;  // the watcher's unique name that took the item
  bool registering_ = false;
  unsigned round_ = 0;  // counts registrations, so a late answer is dropped
  int retries_ = 0;     // re-registrations after drops, for this watcher
  QTimer retry_;
  std::unique_ptr<DBusMenuExporter> menu_;
};

}  // namespace platform
