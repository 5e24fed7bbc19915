#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

namespace platform {

// The desktop's notification service on the session bus
// (org.freedesktop.Notifications). Every call is asynchronous: a hung or
// missing service never holds up the user-interface thread.
class DesktopNotifications : public QObject {
  Q_OBJECT
 public:
  DesktopNotifications();

  // False when there is no session bus at all.
  bool Connected() const;
  // Shown: the service took it. Refused: the service is there and declined
  // (Plasma refuses a repeat within a second), so nothing stands in for it.
  // Absent: no service answered.
  enum class Outcome { Shown, Refused, Absent };
  // kind: 0 none, 1 info, 2 warning, 3 error. done(outcome, id) comes later on
  // this thread; id is the service's number for a shown notification.
  void Notify(const QString& title, const QString& text, int kind, int timeoutMs, uint replaces,
              std::function<void(Outcome outcome, uint id)> done);
  void Close(uint id);

  // reason: 1 expired, 2 dismissed by the user, 3 closed by a call, 4 other.
  std::function<void(uint id, uint reason)> OnClosed;
  std::function<void(uint id)> OnClicked;

 private slots:
  void NotificationClosed(uint id, uint reason);
  void ActionInvoked(uint id, const QString& action);

 private:
  bool markup_ = false;
  QVariant programImage_;  // the application's window icon, as the service takes it
};

}  // namespace platform
