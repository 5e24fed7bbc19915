#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QFileSystemWatcher;
class QSocketNotifier;
class QTimer;

namespace platform {

// One running copy per user and display. The running copy holds a lock file and
// listens on a local socket, both in a private folder of the user and named
// after the display; a later start on the same display hands it one line of
// text (a command such as "show") and ends. The lock is the kernel's (flock): it
// goes with the process that held it, so a killed copy never blocks the next
// start, and a socket file it left behind is removed by the next owner.
//
// Where the user has no private folder, the socket's name in the kernel's
// abstract namespace is the lock itself: binding it succeeds for one process
// only and ends with that process. Anyone may connect to such a name, so both
// sides check that the other runs as the same user.
//
// Protocol: the later start writes the command and "\n"; the running copy
// answers "ok\n" when its handler took the command and "unknown\n" when not.
//
// The channel is a plain AF_UNIX socket watched by a QSocketNotifier rather
// than QLocalServer/QLocalSocket: those would make every start load Qt's
// network module and, through it, Kerberos and a proxy library, which costs
// more start-up time than this whole channel is worth.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Result {
    Owner,      // this is the running copy (ErrorText() is set when the channel
                // could not be set up: the program then runs unguarded)
    Delivered,  // another copy took the command
    Refused,    // another copy runs and does not know the command
    Failed,     // another copy holds the lock but did not answer in time, or
                // another user holds the name
  };

  // folder: where the lock and the socket live (empty: DefaultFolder(), and
  // with no such folder the abstract namespace). displayKey: the display the
  // copy belongs to (empty: DisplayKey()).
  explicit SingleInstance(const QString& folder = QString(), const QString& displayKey = QString(),
                          QObject* parent = nullptr);
  ~SingleInstance() override;

  // Becomes the running copy, or hands command to the one that runs. Waits at
  // most waitMs for a running copy to answer.
  Result Claim(const QString& command, int waitMs = 20000);

  // Each command handed over by a later start, on the user-interface thread.
  // Gives false for a command it does not know.
  std::function<bool(const QString& command)> OnCommand;

  QString ErrorText() const { return error_; }
  // A file path, or for the abstract namespace the name there.
  QString SocketPath() const { return base_ + QStringLiteral(".socket"); }
  QString LockPath() const { return base_ + QStringLiteral(".lock"); }
  bool InAbstractNamespace() const { return abstract_; }

  // A private folder of the user for the lock and the socket, never a shared
  // one: runtimeDir ($XDG_RUNTIME_DIR) when it is the user's own (a folder, not
  // a link, owned by the user, mode 0700); else <home>/.cache/talvenor/<host>,
  // made with mode 0700 and checked the same way; else empty.
  static QString DefaultFolder(const QString& runtimeDir, const QString& home);
  // The same for this process's environment and home.
  static QString DefaultFolder();
  // The display of this session as a file-name piece: DISPLAY without its
  // screen number (":0.1" and ":0" are one display), else WAYLAND_DISPLAY;
  // characters other than letters, digits, '.', '_' and '-' percent-encoded.
  static QString DisplayKey(const QString& display, const QString& waylandDisplay);
  static QString DisplayKey();

  // Longest command line taken; a longer one ends the connection.
  static constexpr int kMaxCommand = 256;
  // Connections served at a time: a further one ends the oldest, so a flood of
  // idle connections neither exhausts the descriptors nor shuts out a start.
  static constexpr int kMaxConnections = 16;
  // How soon a listener that was lost (accepting failed, or setting it up
  // failed) is tried again; a removed socket file is noticed at once.
  static constexpr int kWatchMs = 500;

 private:
  void UseAbstractNamespace();
  bool TryLock();
  bool Listen();
  void ListenOrRetry();
  Result Deliver(const QString& command, int waitMs);
  void StopListening();
  void Accept();
  void Serve(int fd);
  void Watch();
  bool ListenerHealthy() const;

  class Connection;

  QString key_;
  QString base_;
  QString error_;
  bool abstract_ = false;
  int lockFd_ = -1;
  int listenFd_ = -1;
  QSocketNotifier* listener_ = nullptr;
  QTimer* watch_ = nullptr;
  QFileSystemWatcher* files_ = nullptr;
  QList<Connection*> serving_;
};

}  // namespace platform
