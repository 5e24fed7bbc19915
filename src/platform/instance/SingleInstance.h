#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace platform {

// One running copy per user and display. The running copy holds a lock file and
// listens on a local socket, both in the user's runtime folder and named after
// the display; a later start on the same display hands it one line of text (a
// command such as "show") and ends. The lock is the kernel's (flock): it goes
// with the process that held it, so a killed copy never blocks the next start,
// and a socket file it left behind is removed by the next owner.
//
// Protocol: the later start writes the command and "\n"; the running copy
// answers "ok\n" when its handler took the command and "unknown\n" when not.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Result {
    Owner,      // this is the running copy (ErrorText() is set when the channel
                // could not be set up: the program then runs unguarded)
    Delivered,  // another copy took the command
    Refused,    // another copy runs and does not know the command
    Failed,     // another copy holds the lock but did not answer in time
  };

  // folder: where the lock and the socket live (empty: DefaultFolder()).
  // displayKey: the display the copy belongs to (empty: DisplayKey()).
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
  QString SocketPath() const { return base_ + QStringLiteral(".socket"); }
  QString LockPath() const { return base_ + QStringLiteral(".lock"); }

  // $XDG_RUNTIME_DIR when it is an absolute path; else /tmp/talvenor-<uid>,
  // made private to the user.
  static QString DefaultFolder();
  // The display of this session as a file-name piece: DISPLAY without its
  // screen number (":0.1" and ":0" are one display), else WAYLAND_DISPLAY;
  // characters other than letters, digits, '.', '_' and '-' percent-encoded.
  static QString DisplayKey(const QString& display, const QString& waylandDisplay);
  static QString DisplayKey();

  // Longest command line taken; a longer one ends the connection.
  static constexpr int kMaxCommand = 256;

 private:
  bool TryLock();
  bool Listen();
  Result Deliver(const QString& command, int waitMs);
  void Accept();
  void Serve(QLocalSocket* socket);

  QString base_;
  QString error_;
  int lockFd_ = -1;
  QLocalServer* server_ = nullptr;
};

}  // namespace platform
