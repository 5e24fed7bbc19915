#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct sd_login_monitor;

// Who is in front of a seat, and who a connecting process is, from the login
// manager's records (sd-login). Behind a small interface so the rule can be
// tested over made-up facts.
namespace talvenor_count {

struct LoginSession {
  std::string id;
  uid_t uid = 0;
  std::string seat;   // empty: on no seat (ssh, a user-manager-only login)
  std::string type;   // "x11", "wayland", "mir", "tty", "unspecified"
  std::string klass;  // "user", "greeter", "lock-screen", "background"
  bool active = false;
};

class LoginFacts {
 public:
  virtual ~LoginFacts() = default;
  // The seat's active session; false when it has none.
  virtual bool ActiveSession(const std::string& seat, std::string& id) const = 0;
  virtual bool Session(const std::string& id, LoginSession& out) const = 0;
  // The login session the process belongs to; false for none.
  virtual bool SessionOfProcess(pid_t pid, std::string& id) const = 0;
  // The user whose service manager (user@UID.service) runs the process; false
  // when the process is not under one.
  virtual bool UserManagerOfProcess(pid_t pid, uid_t& uid) const = 0;
  virtual std::vector<std::string> SessionsOfUser(uid_t uid) const = 0;
};

// The facts from sd-login.
class SdLoginFacts : public LoginFacts {
 public:
  bool ActiveSession(const std::string& seat, std::string& id) const override;
  bool Session(const std::string& id, LoginSession& out) const override;
  bool SessionOfProcess(pid_t pid, std::string& id) const override;
  bool UserManagerOfProcess(pid_t pid, uid_t& uid) const override;
  std::vector<std::string> SessionsOfUser(uid_t uid) const override;
};

// A connected program as the rule sees it: the user from its socket
// credentials and its own login session (empty: it runs under the user's
// service manager and is known by its owner alone).
struct Peer {
  uid_t uid = 0;
  std::string session;
};

bool IsGraphical(const LoginSession& s);

// Whether a process (uid and pid from its socket credentials) may be a client
// at all: it must belong to a graphical session of its own user, or run under
// its user's service manager while that user has a graphical session. On
// refusal why says in a sentence what is missing.
bool Admit(const LoginFacts& facts, uid_t uid, pid_t pid, Peer& out, std::string& why);

// Who receives a seat's input now: the user of the seat's active session
// while that session is active and is a user's own (not a greeter or a lock
// screen). any false: nobody.
struct Audience {
  bool any = false;
  uid_t uid = 0;
  std::string session;
  bool operator==(const Audience&) const = default;
};
Audience AudienceOf(const LoginFacts& facts, const std::string& seat);

// A client of that user, and of that very session when it has one of its own.
bool Receives(const Audience& audience, const Peer& peer);

// Wakes when the login records change (sd_login_monitor); Fd() -1 when the
// system keeps no such records.
class LoginMonitor {
 public:
  LoginMonitor();
  ~LoginMonitor();
  LoginMonitor(const LoginMonitor&) = delete;
  LoginMonitor& operator=(const LoginMonitor&) = delete;
  int Fd() const;
  // Takes the wake-up; call when Fd() was readable.
  void Flush();

 private:
  ::sd_login_monitor* monitor_ = nullptr;
};

}  // namespace talvenor_count
