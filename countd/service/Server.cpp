#include "Server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace talvenor_count {
namespace {

// Reading a client stops after this much per wake-up, so one chatty client
// cannot hold the others up.
constexpr std::size_t kReadPerWake = 4096;
// A refused client has this long to take its refusal before it is cut off.
constexpr std::uint64_t kRefuseGraceUs = 2000000;
// Connections taken per wake-up.
constexpr int kAcceptPerWake = 32;

}  // namespace

Server::Server(int listenFd, InputSource& input, const LoginFacts& facts, LoginWatch& watch,
               ServerOptions options, Clock clock)
    : listenFd_(listenFd),
      input_(input),
      facts_(facts),
      watch_(watch),
      options_(std::move(options)),
      clock_(clock ? std::move(clock) : Clock(talvenor_hooks::MonotonicUs)) {
  fcntl(listenFd_, F_SETFL, fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
  options_.beatMs = std::clamp(options_.beatMs, 1, 1000);
}

Server::~Server() {
  for (auto& [id, c] : conns_)
    if (c.fd >= 0) close(c.fd);
}

std::uint64_t Server::Now() const {
  return clock_();
}

int Server::UsersConns(uid_t uid) {
  int n = 0;
  for (auto& [id, c] : conns_) {
    if (c.fd < 0 || c.uid != uid) continue;
    // One that hung up since the last wake-up is gone already.
    pollfd p{c.fd, POLLRDHUP, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
      close(c.fd);
      c.fd = -1;
      continue;
    }
    ++n;
  }
  return n;
}

void Server::OnInput(const talvenor_hooks::InputEvent& e) {
  gather_.Event(e);
  counter_.OnInput(e);
}

// Reads what the devices have, and tells when to read them next.
bool Server::ReadInput(std::uint64_t now) {
  if (!input_.Read()) return false;
  const std::uint64_t wait = gather_.AfterRead();
  readAt_ = wait ? now + wait : 0;
  return true;
}

void Server::Queue(Conn& c, const std::vector<std::uint8_t>& bytes) {
  if (c.fd < 0) return;
  if (c.out.size() - c.outAt + bytes.size() > options_.maxOutput) {
    // It does not read: it goes, rather than anything waiting on it.
    close(c.fd);
    c.fd = -1;
    return;
  }
  if (c.outAt > 0 && c.outAt * 2 >= c.out.size()) {
    c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.outAt));
    c.outAt = 0;
  }
  c.out.insert(c.out.end(), bytes.begin(), bytes.end());
  Flush(c);
}

void Server::Flush(Conn& c) {
  while (c.fd >= 0 && c.outAt < c.out.size()) {
    const ssize_t n =
        send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.outAt += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      close(c.fd);
      c.fd = -1;
      return;
    }
  }
  if (c.outAt == c.out.size()) {
    c.out.clear();
    c.outAt = 0;
    // A refusal that has gone out ends the connection.
    if (c.state == State::Closing && c.fd >= 0) {
      close(c.fd);
      c.fd = -1;
    }
  }
}

void Server::Refuse(Conn& c, RefuseReason reason, const std::string& text) {
  std::vector<std::uint8_t> bytes;
  AppendRefuse(bytes, reason, text);
  c.state = State::Closing;
  c.deadline = Now() + kRefuseGraceUs;
  Queue(c, bytes);
}

void Server::AcceptAll(std::uint64_t now) {
  for (int i = 0; i < kAcceptPerWake; ++i) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
      close(fd);
      continue;
    }
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &options_.sendBuffer, sizeof options_.sendBuffer);
    const std::uint64_t id = nextId_++;
    const int mine = UsersConns(cred.uid);
    int all = 0;
    for (const auto& [cid, c] : conns_) all += c.fd >= 0;
    Conn& c = conns_[id];
    c.fd = fd;
    c.uid = cred.uid;
    c.pid = cred.pid;
    c.deadline = now + std::uint64_t(options_.helloTimeoutMs) * 1000u;
    // A process in a namespace of its own that this one cannot see has no
    // pid here, so nothing tells its session.
    if (cred.pid <= 0)
      Refuse(c, RefuseReason::NoSession, "not counted: the program's process is not visible here");
    else if (mine >= options_.maxPerUser)
      Refuse(c, RefuseReason::TooMany, "too many connections from this user");
    else if (all >= options_.maxClients)
      Refuse(c, RefuseReason::TooMany, "too many connections");
  }
}

void Server::UpdateStatus(std::uint64_t id, Conn& c) {
  const bool r = Receives(audience_, c.peer);
  counter_.SetReceiving(id, r);
  if (c.statusKnown && c.receiving == r) return;
  c.statusKnown = true;
  c.receiving = r;
  std::vector<std::uint8_t> bytes;
  AppendStatus(bytes, r ? CountState::Counting : CountState::Paused);
  Queue(c, bytes);
}

// Taps click while a client that gets the input says its desktop wants them
// to; the devices are the seat's, so the user in front decides.
void Server::UpdateTapping() {
  bool on = false;
  for (const auto& [id, c] : conns_) on = on || (c.fd >= 0 && c.tapClicks && c.receiving);
  if (on == tapToClick_ || !inputOpen_) return;
  tapToClick_ = on;
  input_.SetTapToClick(on);
}

void Server::RefreshAudience() {
  const Audience a = AudienceOf(facts_, options_.seat);
  if (a == audience_) return;
  audience_ = a;
  for (auto& [id, c] : conns_)
    if (c.fd >= 0 && c.state == State::Accepted) UpdateStatus(id, c);
}

void Server::Handle(std::uint64_t id, Conn& c, const Message& m) {
  if (c.state == State::AwaitHello) {
    Hello hello;
    if (!ParseHello(m, hello)) {
      Refuse(c, RefuseReason::Malformed, "the first message must be a well-formed hello");
      return;
    }
    if (hello.version != kVersion) {
      Refuse(c, RefuseReason::Version,
             "protocol version " + std::to_string(hello.version) + " is not spoken here (" +
                 std::to_string(kVersion) + " is)");
      return;
    }
    if (!inputOpen_) {
      Refuse(c, RefuseReason::Unavailable, "the service cannot read the input devices");
      return;
    }
    std::string why;
    if (!Admit(facts_, c.uid, c.pid, c.peer, why)) {
      Refuse(c, RefuseReason::NoSession, "not counted: " + why);
      return;
    }
    c.state = State::Accepted;
    c.tapClicks = (hello.wants & WantTapClicks) != 0;
    counter_.Add(id, hello.wants, hello.repeatDelayMs, hello.repeatRateHz);
    std::vector<std::uint8_t> bytes;
    AppendAccept(bytes, Accept{kVersion, static_cast<std::uint16_t>(options_.beatMs)});
    Queue(c, bytes);
    // Facts as they are now, for this client and any other they changed for.
    RefreshAudience();
    UpdateStatus(id, c);
    return;
  }
  std::uint32_t delay = 0, rate = 0;
  if (!ParseRepeat(m, delay, rate)) {
    Refuse(c, RefuseReason::Malformed, "a message that is not a well-formed repeat");
    return;
  }
  counter_.SetRepeat(id, delay, rate);
}

void Server::ReadClient(std::uint64_t id, Conn& c, std::uint64_t now) {
  (void)now;
  std::uint8_t buf[512];
  std::size_t total = 0;
  while (c.fd >= 0 && c.state != State::Closing && total < kReadPerWake) {
    const ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      close(c.fd);
      c.fd = -1;
      return;
    }
    total += static_cast<std::size_t>(n);
    std::size_t at = 0;
    while (at < static_cast<std::size_t>(n) && c.fd >= 0 && c.state != State::Closing) {
      std::size_t taken = 0;
      Message m;
      const Framer::Result r = c.framer.Feed(buf + at, static_cast<std::size_t>(n) - at, taken, m);
      at += taken;
      if (r == Framer::Result::Bad) {
        Refuse(c, RefuseReason::Malformed, "a malformed message");
        return;
      }
      if (r == Framer::Result::Got) Handle(id, c, m);
    }
  }
}

void Server::Beat(std::uint64_t now) {
  if (watch_.Fd() < 0) RefreshAudience();
  counter_.Advance(now);
  std::vector<std::uint8_t> bytes;
  for (auto& [id, c] : conns_) {
    if (c.fd < 0 || c.state != State::Accepted) continue;
    const std::vector<Record> records = counter_.Take(id);
    if (records.empty()) continue;
    bytes.clear();
    AppendBatches(bytes, records);
    Queue(c, bytes);
  }
}

void Server::Reap(std::uint64_t now) {
  for (auto it = conns_.begin(); it != conns_.end();) {
    Conn& c = it->second;
    // No hello in time, or a refusal never taken.
    if (c.fd >= 0 && c.state != State::Accepted && now >= c.deadline) {
      close(c.fd);
      c.fd = -1;
    }
    if (c.fd < 0) {
      counter_.Remove(it->first);
      it = conns_.erase(it);
    } else {
      ++it;
    }
  }
}

int Server::Run(int stopFd) {
  inputOpen_ = input_.Open(this);
  audience_ = AudienceOf(facts_, options_.seat);
  const std::uint64_t beatUs = std::uint64_t(options_.beatMs) * 1000u;
  std::uint64_t idleSince = Now();
  std::vector<pollfd> fds;
  std::vector<std::uint64_t> ids;
  for (;;) {
    const std::uint64_t now = Now();
    Reap(now);
    UpdateTapping();
    if (conns_.empty()) {
      if (options_.idleExitMs >= 0 && now - idleSince >= std::uint64_t(options_.idleExitMs) * 1000u)
        return 0;
    } else {
      idleSince = now;
    }
    // A beat is due only while there is something to send: an idle service
    // does not wake. Beats fall on a fixed grid, so when a batch goes out
    // says nothing finer about when its input came.
    if (!beatAt_ && counter_.Busy()) beatAt_ = (now / beatUs + 1) * beatUs;

    std::uint64_t wake = beatAt_ ? beatAt_ : UINT64_MAX;
    if (readAt_) wake = std::min(wake, readAt_);
    for (const auto& [id, c] : conns_)
      if (c.state != State::Accepted) wake = std::min(wake, c.deadline);
    if (conns_.empty() && options_.idleExitMs >= 0)
      wake = std::min(wake, idleSince + std::uint64_t(options_.idleExitMs) * 1000u);
    int timeout = -1;
    if (wake != UINT64_MAX)
      timeout = wake <= now
                    ? 0
                    : static_cast<int>(std::min<std::uint64_t>((wake - now + 999) / 1000, 60000));

    fds.clear();
    ids.clear();
    fds.push_back({stopFd, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    // While moves gather, the devices wait for their time, whatever comes.
    fds.push_back({inputOpen_ && !readAt_ ? input_.Fd() : -1, POLLIN, 0});
    fds.push_back({watch_.Fd(), POLLIN, 0});
    for (const auto& [id, c] : conns_) {
      short events = c.state == State::Closing ? 0 : POLLIN;
      if (c.outAt < c.out.size()) events |= POLLOUT;
      fds.push_back({c.fd, events, 0});
      ids.push_back(id);
    }
    const int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) return 1;
    if (n > 0 && fds[0].revents) return 0;
    const std::uint64_t at = Now();
    // What has gathered goes to whom it was for before the seat changes
    // hands, and into the batch of the beat it came in.
    const bool watchFired = n > 0 && fds[3].revents;
    if (readAt_ && (at >= readAt_ || watchFired || (beatAt_ && at >= beatAt_)) && !ReadInput(at))
      return 1;
    if (watchFired) {
      watch_.Flush();
      RefreshAudience();
    }
    if (n > 0 && fds[2].revents && !ReadInput(at)) return 1;
    for (std::size_t i = 0; n > 0 && i < ids.size(); ++i) {
      const short re = fds[4 + i].revents;
      if (!re) continue;
      auto it = conns_.find(ids[i]);
      if (it == conns_.end()) continue;
      Conn& c = it->second;
      if (re & POLLOUT) Flush(c);
      if (c.fd >= 0 && (re & (POLLIN | POLLHUP | POLLERR))) {
        if (c.state == State::Closing) {
          close(c.fd);
          c.fd = -1;
        } else {
          ReadClient(ids[i], c, at);
        }
      }
    }
    // After the clients' own events, so one that hung up before a new
    // connection came no longer counts against its user's cap.
    if (n > 0 && fds[1].revents) AcceptAll(at);
    if (beatAt_ && at >= beatAt_) {
      beatAt_ = 0;
      Beat(at);
    }
  }
}

}  // namespace talvenor_count
