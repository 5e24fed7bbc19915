#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "LoginFacts.h"

// Login facts a test makes up: seats, sessions and where processes are. Safe
// to change while a service thread reads them.
namespace talvenor_count {

class FakeLogin : public LoginFacts {
 public:
  void SetSession(const LoginSession& s) {
    std::lock_guard<std::mutex> lock(m_);
    sessions_[s.id] = s;
  }
  void SetActive(const std::string& seat, const std::string& id) {
    std::lock_guard<std::mutex> lock(m_);
    active_[seat] = id;
    for (auto& [sid, s] : sessions_)
      if (s.seat == seat) s.active = sid == id;
  }
  void PutInSession(pid_t pid, const std::string& id) {
    std::lock_guard<std::mutex> lock(m_);
    pidSession_[pid] = id;
  }
  void PutUnderUserManager(pid_t pid, uid_t uid) {
    std::lock_guard<std::mutex> lock(m_);
    pidManager_[pid] = uid;
  }

  bool ActiveSession(const std::string& seat, std::string& id) const override {
    std::lock_guard<std::mutex> lock(m_);
    auto it = active_.find(seat);
    if (it == active_.end() || it->second.empty()) return false;
    id = it->second;
    return true;
  }
  bool Session(const std::string& id, LoginSession& out) const override {
    std::lock_guard<std::mutex> lock(m_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return false;
    out = it->second;
    return true;
  }
  bool SessionOfProcess(pid_t pid, std::string& id) const override {
    std::lock_guard<std::mutex> lock(m_);
    auto it = pidSession_.find(pid);
    if (it == pidSession_.end()) return false;
    id = it->second;
    return true;
  }
  bool UserManagerOfProcess(pid_t pid, uid_t& uid) const override {
    std::lock_guard<std::mutex> lock(m_);
    auto it = pidManager_.find(pid);
    if (it == pidManager_.end()) return false;
    uid = it->second;
    return true;
  }
  std::vector<std::string> SessionsOfUser(uid_t uid) const override {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<std::string> out;
    for (const auto& [id, s] : sessions_)
      if (s.uid == uid) out.push_back(id);
    return out;
  }

 private:
  mutable std::mutex m_;
  std::map<std::string, LoginSession> sessions_;
  std::map<std::string, std::string> active_;
  std::map<pid_t, std::string> pidSession_;
  std::map<pid_t, uid_t> pidManager_;
};

}  // namespace talvenor_count
