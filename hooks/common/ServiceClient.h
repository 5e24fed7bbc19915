#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "CountProtocol.h"
#include "ListenerThread.h"

// The hook libraries' side of the counting service (talvenor-countd): a
// connection to its socket, the hello with what this library counts and the
// session's key repeat, and a thread that hands each batch's records to a
// sink. The connection is the service's to end (it exits when idle, it may be
// restarted or killed): the thread then connects again by itself, pausing
// between tries, so counting resumes without the program noticing. Batches
// are taken whole or not at all, and nothing is asked for twice, so a
// reconnection counts nothing twice.
namespace talvenor_hooks {

// The receiving side, on the client's thread.
class CountSink {
 public:
  virtual ~CountSink() = default;
  virtual void OnRecord(const talvenor_count::Record& record) = 0;
  // After the records of one batch.
  virtual void EndBatch() {}
  // The connection ended: whatever was held down is not known to be any more.
  virtual void OnLost() {}
  virtual const char* ThreadName() const { return "countclient"; }
};

class ServiceClient {
 public:
  struct Options {
    std::string path;  // the service's socket
    talvenor_count::Hello hello;
    // How long a start waits for the service's answer (socket activation
    // starts it first); a reconnection waits as long, off the caller's thread.
    int answerLimitMs = 2000;
    // Pause before a new try: doubled after each failed one up to the
    // longest, back to the first after a success.
    int retryFirstMs = 100;
    int retryLongestMs = 2000;
    // After a refusal (no graphical session, too many connections): a retry
    // is unlikely to help soon.
    int retryRefusedMs = 15000;
  };

  ServiceClient() = default;
  ~ServiceClient();
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // The socket the service listens on: TALVENOR_COUNTD_SOCKET when set (tests),
  // else the package's.
  static std::string SocketPath();

  // Connects, says hello and waits a while for the answer on the caller's
  // thread. True when something listens at the path and has not refused: the
  // thread then runs until Stop, waiting on for an answer that is slow to
  // come (a service that socket activation is still starting). False when
  // nothing listens, or the service refused (Refusal() says why) or spoke
  // anything else.
  bool Start(const Options& options, CountSink* sink);
  bool Stop();
  bool Running() const { return running_; }
  std::string Refusal() const;

  // Connections accepted since the start, and whether the service says this
  // client's input counts now (its session is the active one).
  int Accepted() const { return accepted_.load(); }
  bool Connected() const { return fd_.load() >= 0; }
  bool Counting() const { return counting_.load(); }

 private:
  // Dials, says hello and reads what comes until the service answered or
  // waitMs passed (or wakeFd, when valid, says stop). False when nothing
  // listens, or the connection ended before the service accepted it.
  bool Open(int wakeFd, int waitMs);
  void Run();
  // Reads what came; false once the connection is over.
  bool Read();
  // Hands whole messages on; false when the connection must go.
  bool Consume(const std::uint8_t* data, std::size_t size);
  bool Handle(const talvenor_count::Message& m);
  // Ends the connection; lost: tell the sink.
  void Close(bool lost);
  void SetRefusal(const std::string& text);

  Options options_;
  CountSink* sink_ = nullptr;
  bool running_ = false;
  std::atomic<int> fd_{-1};
  std::atomic<int> accepted_{0};
  std::atomic<bool> counting_{false};
  // The connection's state, on whichever thread runs it (the caller's
  // during Start, then the client's).
  talvenor_count::Framer framer_{talvenor_count::kMaxServerPayload};
  std::vector<talvenor_count::Record> records_;
  bool answered_ = false;  // the service accepted this connection
  bool refused_ = false;   // the last connection ended in a refusal
  mutable std::mutex refusalLock_;
  std::string refusal_;
  ListenerThread thread_;
};

}  // namespace talvenor_hooks
