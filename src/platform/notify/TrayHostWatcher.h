#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class QDBusServiceWatcher;
class QSocketNotifier;

namespace platform {

// Tells when a tray host appears after the start or comes back after it went
// away: the owner of the X tray selection (_NET_SYSTEM_TRAY_S<screen>) on a
// connection of our own, and a StatusNotifierWatcher on the session bus with a
// host registered. The watcher is asked without waiting for its answer.
class TrayHostWatcher : public QObject {
  Q_OBJECT
 public:
  // Hung: a watcher holds its name but does not answer. Qt's own tray icon
  // asks it with blocking calls, so nothing may make Qt ask then.
  enum class Sni { Unknown, Absent, Present, Hung };

  TrayHostWatcher();
  ~TrayHostWatcher() override;

  // A host appeared. Told a moment later, once: a panel that is both kinds of
  // host registers as both, one after the other. Not told when the hosts are
  // the ones told last time (or there at the start) after all.
  std::function<void()> OnHostAppeared;
  // What is known about StatusNotifierItem hosts changed.
  std::function<void()> OnSniChanged;
  // True while an X tray host owns the selection (false without X).
  bool XHostPresent() const { return xOwner_ != 0; }
  Sni SniHost() const { return sni_state_; }

 private slots:
  void SniHostRegistered();

 private:
  void AskSni();
  void SetSni(Sni state);
  struct X;
  void StartX();
  void ReadX();
  void WatchXOwner(bool announce);
  void Appeared();
  // Counts changes of the hosts: an X tray host that went, or came (a new one
  // may have the window number of the one before), a StatusNotifierItem host
  // that went or came, or a new owner of the watcher's name.
  void HostsChanged() { ++changes_; }

  std::unique_ptr<X> x_;
  QSocketNotifier* notifier_ = nullptr;
  QDBusServiceWatcher* sni_ = nullptr;
  QTimer settle_;
  Sni sni_state_ = Sni::Unknown;
  unsigned sniAsked_ = 0;  // counts questions, so a late answer is dropped
  unsigned xOwner_ = 0;
  unsigned changes_ = 0;
  unsigned announced_ = 0;  // changes_ at the first answer or when last told
};

}  // namespace platform
