#include "ServiceClient.h"

#include "LocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talvenor_hooks {

namespace cp = talvenor_count;

namespace {

using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

bool SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A fresh connection's buffer takes a hello whole: anything else is a fault.
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ServiceClient::~ServiceClient() {
  Stop();
}

std::string ServiceClient::SocketPath() {
  const char* path = std::getenv("TALVENOR_COUNTD_SOCKET");
  return path && *path ? std::string(path) : std::string(cp::kSocketPath);
}

std::string ServiceClient::Refusal() const {
  std::lock_guard<std::mutex> lock(refusalLock_);
  return refusal_;
}

void ServiceClient::SetRefusal(const std::string& text) {
  std::lock_guard<std::mutex> lock(refusalLock_);
  refusal_ = text;
}

bool ServiceClient::Open(int wakeFd, int waitMs) {
  const int fd = ConnectLocal(options_.path);
  if (fd < 0) return false;
  fd_ = fd;
  framer_ = cp::Framer(cp::kMaxServerPayload);
  answered_ = false;
  std::vector<std::uint8_t> hello;
  cp::AppendHello(hello, options_.hello);
  if (!SendAll(fd, hello)) {
    Close(false);
    return false;
  }
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
  while (!answered_) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int n = poll(fds, wakeFd >= 0 ? 2 : 1, MsUntil(end));
    if (n < 0 && errno == EINTR) continue;
    // Still waiting, or asked to stop: the connection stays for now.
    if (n <= 0 || (wakeFd >= 0 && fds[1].revents)) return true;
    if (!Read()) {
      // A service that answered is there, even if this connection ended
      // right after: the client's thread connects again.
      const bool answered = answered_;
      Close(answered);
      return answered;
    }
  }
  return true;
}

bool ServiceClient::Start(const Options& options, CountSink* sink) {
  if (running_ || !sink) return false;
  options_ = options;
  sink_ = sink;
  accepted_ = 0;
  counting_ = false;
  refused_ = false;
  SetRefusal({});
  if (!Open(-1, options_.answerLimitMs)) return false;
  if (!thread_.Open()) {
    Close(false);
    return false;
  }
  running_ = true;
  thread_.Start(sink_->ThreadName(), [this] { Run(); });
  return true;
}

bool ServiceClient::Stop() {
  if (!running_) return false;
  thread_.Stop();
  thread_.Close();
  Close(false);
  running_ = false;
  return true;
}

void ServiceClient::Close(bool lost) {
  const int fd = fd_.exchange(-1);
  if (fd >= 0) close(fd);
  counting_ = false;
  if (lost) sink_->OnLost();
}

bool ServiceClient::Handle(const cp::Message& m) {
  const auto type = static_cast<cp::MessageType>(m.type);
  if (type == cp::MessageType::Refuse) {
    cp::Refuse refuse;
    if (cp::ParseRefuse(m, refuse)) {
      SetRefusal(refuse.text.empty() ? std::string("refused") : refuse.text);
      refused_ = true;
    }
    return false;
  }
  // The answer comes first; anything else first is not the service we speak to.
  if (!answered_) {
    cp::Accept accept;
    if (type != cp::MessageType::Accept || !cp::ParseAccept(m, accept)) return false;
    answered_ = true;
    ++accepted_;
    return true;
  }
  switch (type) {
    case cp::MessageType::Batch:
      // Parsed whole before any record counts: a batch that does not parse
      // counts nothing, and the connection goes.
      records_.clear();
      if (!cp::ParseBatch(m, records_)) return false;
      for (const cp::Record& r : records_) sink_->OnRecord(r);
      sink_->EndBatch();
      return true;
    case cp::MessageType::Status: {
      cp::CountState state;
      if (!cp::ParseStatus(m, state)) return false;
      counting_ = state == cp::CountState::Counting;
      return true;
    }
    default:
      return false;
  }
}

bool ServiceClient::Consume(const std::uint8_t* data, std::size_t size) {
  std::size_t used = 0;
  while (used < size) {
    std::size_t taken = 0;
    cp::Message m;
    const cp::Framer::Result r = framer_.Feed(data + used, size - used, taken, m);
    used += taken;
    if (r == cp::Framer::Result::Bad) return false;
    if (r == cp::Framer::Result::Got && !Handle(m)) return false;
    if (r == cp::Framer::Result::NeedMore) break;
  }
  return true;
}

bool ServiceClient::Read() {
  std::uint8_t buf[4096];
  for (;;) {
    const ssize_t got = recv(fd_, buf, sizeof buf, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    if (got <= 0) return false;  // the service went away
    if (!Consume(buf, static_cast<std::size_t>(got))) return false;
  }
}

void ServiceClient::Run() {
  int pause = options_.retryFirstMs;
  for (;;) {
    if (fd_ < 0) {
      if (thread_.WaitForStop(refused_ ? options_.retryRefusedMs : pause)) return;
      refused_ = false;
      if (!Open(thread_.WakeFd(), options_.answerLimitMs)) {
        pause = std::min(pause * 2, options_.retryLongestMs);
        continue;
      }
      pause = options_.retryFirstMs;
      if (fd_ < 0) continue;
    }
    pollfd fds[2] = {{thread_.WakeFd(), POLLIN, 0}, {fd_, POLLIN, 0}};
    const int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || fds[0].revents) return;
    if (Read()) continue;
    if (refused_) {
      const std::string why = Refusal();
      std::fprintf(stderr, "talvenor: the counting service refused: %s\n", why.c_str());
    }
    Close(true);
  }
}

}  // namespace talvenor_hooks
