#include "LoginFacts.h"

#include <systemd/sd-login.h>

#include <cstdlib>
#include <memory>

namespace talvenor_count {
namespace {

struct Free {
  void operator()(void* p) const { std::free(p); }
};
using CText = std::unique_ptr<char, Free>;

std::string Take(char* p) {
  CText owned(p);
  return p ? std::string(p) : std::string();
}

}  // namespace

bool SdLoginFacts::ActiveSession(const std::string& seat, std::string& id) const {
  char* session = nullptr;
  if (sd_seat_get_active(seat.c_str(), &session, nullptr) < 0 || !session) return false;
  id = Take(session);
  return true;
}

bool SdLoginFacts::Session(const std::string& id, LoginSession& out) const {
  LoginSession s;
  s.id = id;
  if (sd_session_get_uid(id.c_str(), &s.uid) < 0) return false;
  char* text = nullptr;
  if (sd_session_get_seat(id.c_str(), &text) >= 0) s.seat = Take(text);
  text = nullptr;
  if (sd_session_get_type(id.c_str(), &text) >= 0) s.type = Take(text);
  text = nullptr;
  if (sd_session_get_class(id.c_str(), &text) >= 0) s.klass = Take(text);
  s.active = sd_session_is_active(id.c_str()) > 0;
  out = std::move(s);
  return true;
}

bool SdLoginFacts::SessionOfProcess(pid_t pid, std::string& id) const {
  char* session = nullptr;
  if (sd_pid_get_session(pid, &session) < 0 || !session) return false;
  id = Take(session);
  return true;
}

bool SdLoginFacts::UserManagerOfProcess(pid_t pid, uid_t& uid) const {
  // A unit of a user's service manager is what puts a process there; the
  // owner is the user of the user-UID.slice around it.
  char* unit = nullptr;
  if (sd_pid_get_user_unit(pid, &unit) < 0 || !unit) return false;
  Take(unit);
  return sd_pid_get_owner_uid(pid, &uid) >= 0;
}

std::vector<std::string> SdLoginFacts::SessionsOfUser(uid_t uid) const {
  std::vector<std::string> out;
  char** ids = nullptr;
  const int n = sd_uid_get_sessions(uid, 0, &ids);
  for (int i = 0; i < n && ids; ++i) out.push_back(Take(ids[i]));
  std::free(ids);
  return out;
}

bool IsGraphical(const LoginSession& s) {
  return s.type == "x11" || s.type == "wayland" || s.type == "mir";
}

bool Admit(const LoginFacts& facts, uid_t uid, pid_t pid, Peer& out, std::string& why) {
  std::string id;
  if (facts.SessionOfProcess(pid, id)) {
    LoginSession s;
    if (!facts.Session(id, s)) {
      why = "the login session " + id + " is not known";
      return false;
    }
    if (s.uid != uid) {
      why = "the program runs as another user than the one of its login session " + id;
      return false;
    }
    if (!IsGraphical(s) || s.klass != "user") {
      why = "the login session " + id + " is not a user's graphical session";
      return false;
    }
    out = Peer{uid, id};
    return true;
  }
  uid_t owner = 0;
  if (!facts.UserManagerOfProcess(pid, owner)) {
    why = "the program is outside any login session and any user's service manager";
    return false;
  }
  if (owner != uid) {
    why = "the program runs as another user than the service manager that started it";
    return false;
  }
  for (const std::string& sid : facts.SessionsOfUser(uid)) {
    LoginSession s;
    if (facts.Session(sid, s) && IsGraphical(s) && s.klass == "user") {
      out = Peer{uid, std::string()};
      return true;
    }
  }
  why = "the program's user has no graphical session";
  return false;
}

Audience AudienceOf(const LoginFacts& facts, const std::string& seat) {
  Audience a;
  std::string id;
  LoginSession s;
  if (!facts.ActiveSession(seat, id) || !facts.Session(id, s)) return a;
  // A greeter's or a lock screen's keys are typed for nobody's counts.
  if (!s.active || s.klass != "user" || s.seat != seat) return a;
  a.any = true;
  a.uid = s.uid;
  a.session = id;
  return a;
}

bool Receives(const Audience& audience, const Peer& peer) {
  if (!audience.any || peer.uid != audience.uid) return false;
  return peer.session.empty() || peer.session == audience.session;
}

LoginMonitor::LoginMonitor() {
  if (sd_login_monitor_new(nullptr, &monitor_) < 0) monitor_ = nullptr;
}

LoginMonitor::~LoginMonitor() {
  if (monitor_) sd_login_monitor_unref(monitor_);
}

int LoginMonitor::Fd() const {
  return monitor_ ? sd_login_monitor_get_fd(monitor_) : -1;
}

void LoginMonitor::Flush() {
  if (monitor_) sd_login_monitor_flush(monitor_);
}

}  // namespace talvenor_count
