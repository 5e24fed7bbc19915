#include "ListenerThread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace talvenor_hooks {

ListenerThread::~ListenerThread() {
  Stop();
  Close();
}

bool ListenerThread::Open() {
  if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return wakeFd_ >= 0;
}

void ListenerThread::Start(const char* name, std::function<void()> run) {
  thread_ = std::thread([name, run = std::move(run)] {
    pthread_setname_np(pthread_self(), name);
    run();
  });
}

void ListenerThread::Stop() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  ssize_t ignored = write(wakeFd_, &one, sizeof one);
  (void)ignored;
  thread_.join();
}

void ListenerThread::Close() {
  if (wakeFd_ >= 0) close(wakeFd_);
  wakeFd_ = -1;
}

bool ListenerThread::WaitForStop(int ms) const {
  pollfd wake = {wakeFd_, POLLIN, 0};
  return poll(&wake, 1, ms) > 0;
}

}  // namespace talvenor_hooks
