// talvenor-countd: reads the seat's input devices and hands the programs of
// the user in front of the seat counts of their keys, buttons and motion,
// never the keys themselves. Started by its socket unit; exits a short while
// after its last client.
//
//   talvenor-countd [--socket PATH] [--seat NAME] [--beat MS] [--idle-exit SECONDS]
//
// With --socket it listens on PATH itself (for tests without systemd);
// otherwise it takes the one socket systemd hands it.
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "InputReader.h"
#include "LoginFacts.h"
#include "Server.h"

namespace {

using namespace talvenor_count;

class DeviceSource : public InputSource {
 public:
  explicit DeviceSource(std::string seat) : seat_(std::move(seat)) {}
  bool Open(talvenor_hooks::InputSink* sink) override {
    return reader_.Open(sink, seat_.c_str(), true);
  }
  int Fd() const override { return reader_.Fd(); }
  bool Read() override { return reader_.Read() >= 0; }
  void SetTapToClick(bool on) override { reader_.SetTapToClick(on); }

 private:
  std::string seat_;
  talvenor_hooks::InputReader reader_;
};

class MonitorWatch : public LoginWatch {
 public:
  int Fd() const override { return monitor_.Fd(); }
  void Flush() override { monitor_.Flush(); }

 private:
  LoginMonitor monitor_;
};

int Listen(const char* path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || std::strlen(path) >= sizeof addr.sun_path) return -1;
  std::strcpy(addr.sun_path, path);
  unlink(path);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
      chmod(path, 0666) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int Usage() {
  std::fprintf(stderr,
               "usage: talvenor-countd [--socket PATH] [--seat NAME] [--beat MS] "
               "[--idle-exit SECONDS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  const char* socketPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* v = argv[++i];
    char* end = nullptr;
    if (a == "--socket") {
      socketPath = v;
    } else if (a == "--seat") {
      options.seat = v;
    } else if (a == "--beat") {
      options.beatMs = static_cast<int>(std::strtol(v, &end, 10));
      if (*end || options.beatMs < 50 || options.beatMs > 100) return Usage();
    } else if (a == "--idle-exit") {
      const long s = std::strtol(v, &end, 10);
      if (*end || s < -1 || s > 86400) return Usage();
      options.idleExitMs = s < 0 ? -1 : static_cast<int>(s * 1000);
    } else {
      return Usage();
    }
  }

  int listenFd = -1;
  if (socketPath) {
    listenFd = Listen(socketPath);
    if (listenFd < 0) {
      std::fprintf(stderr, "talvenor-countd: cannot listen on %s: %s\n", socketPath,
                   std::strerror(errno));
      return 1;
    }
  } else {
    const int n = sd_listen_fds(1);
    if (n != 1 || sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_STREAM, 1, nullptr, 0) <= 0) {
      std::fprintf(stderr,
                   "talvenor-countd: expected one listening socket from systemd "
                   "(or --socket PATH)\n");
      return 1;
    }
    listenFd = SD_LISTEN_FDS_START;
  }

  // SIGTERM and SIGINT end the loop as a readable descriptor.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  const int stopFd = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);

  DeviceSource devices(options.seat);
  SdLoginFacts facts;
  MonitorWatch watch;
  Server server(listenFd, devices, facts, watch, options);
  const int rc = server.Run(stopFd);
  if (socketPath) unlink(socketPath);
  if (rc != 0) std::fprintf(stderr, "talvenor-countd: reading the input devices failed\n");
  return rc;
}
