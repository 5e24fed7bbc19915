#pragma once

#include <functional>
#include <thread>

namespace talvenor_hooks {

// The thread a listener reads its input on, and the wake-up that ends it: the
// thread's poll includes WakeFd(), and Stop writes to it, then joins. Both the
// X recorder and the input-device reader run on one of these.
class ListenerThread {
 public:
  ListenerThread() = default;
  ListenerThread(const ListenerThread&) = delete;
  ListenerThread& operator=(const ListenerThread&) = delete;
  ~ListenerThread();

  // Makes the wake-up; false when the system refuses one.
  bool Open();
  // Runs run on a new thread named name (at most 15 characters show).
  void Start(const char* name, std::function<void()> run);
  // Wakes the thread and waits for it to end; nothing when none runs.
  void Stop();
  // Closes the wake-up (after Stop).
  void Close();

  int WakeFd() const { return wakeFd_; }
  // Waits up to ms milliseconds for a stop request; true when one came.
  bool WaitForStop(int ms) const;

 private:
  int wakeFd_ = -1;
  std::thread thread_;
};

}  // namespace talvenor_hooks
