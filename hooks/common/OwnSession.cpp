// The seat rule of the counting service, applied to this process: reading the
// devices directly counts for the user in front of the seat and no one else.
#include <poll.h>
#include <unistd.h>

#include <mutex>

#include "LoginFacts.h"
#include "SessionGate.h"

namespace talvenor_hooks {

bool OwnSessionActive() {
  namespace tc = talvenor_count;
  static std::mutex lock;
  static const tc::SdLoginFacts facts;
  static tc::LoginMonitor monitor;
  static bool known = false, answer = false;
  std::lock_guard<std::mutex> guard(lock);
  // The records are read again only when they changed (where the system
  // keeps them and can say so).
  if (known && monitor.Fd() >= 0) {
    pollfd p = {monitor.Fd(), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return answer;
    monitor.Flush();
  }
  tc::Peer peer;
  std::string why;
  answer = tc::Admit(facts, getuid(), getpid(), peer, why) &&
           tc::Receives(tc::AudienceOf(facts, "seat0"), peer);
  known = true;
  return answer;
}

}  // namespace talvenor_hooks
