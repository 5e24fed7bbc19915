// The service's loop over a real socket, with input and login facts made up
// by the test: who is admitted and refused, what reaches whom, a seat that
// changes hands mid-stream, and clients that misbehave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CountProtocol.h"
#include "FakeLogin.h"
#include "Server.h"

using namespace talvenor_count;
using talvenor_hooks::InputEvent;

namespace {

using Bytes = std::vector<std::uint8_t>;
// Only catches a hang: every wait below ends as soon as its condition holds.
constexpr int kLimitMs = 10000;

// Input events the test writes into a pipe; the service reads them as it
// would read the devices.
class PipeSource : public InputSource {
 public:
  explicit PipeSource(bool opens) : opens_(opens) {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
  }
  ~PipeSource() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  bool Open(talvenor_hooks::InputSink* sink) override {
    sink_ = sink;
    return opens_;
  }
  int Fd() const override { return fds_[0]; }
  void SetTapToClick(bool on) override { tapping_ = on; }
  bool Tapping() const { return tapping_; }
  bool Read() override {
    InputEvent e;
    while (read(fds_[0], &e, sizeof e) == static_cast<ssize_t>(sizeof e)) sink_->OnInput(e);
    return true;
  }
  void Send(const std::vector<InputEvent>& events) {
    for (InputEvent e : events) {
      e.timeUs = talvenor_hooks::MonotonicUs();
      if (write(fds_[1], &e, sizeof e) != static_cast<ssize_t>(sizeof e)) std::abort();
    }
  }
  // True once the service has taken everything sent; false if it has not
  // within the limit.
  bool WaitTaken() const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    for (;;) {
      int left = 0;
      if (ioctl(fds_[0], FIONREAD, &left) != 0) return false;
      if (left == 0) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      poll(nullptr, 0, 1);
    }
  }

 private:
  bool opens_;
  std::atomic<bool> tapping_{false};
  int fds_[2];
  talvenor_hooks::InputSink* sink_ = nullptr;
};

class PokeWatch : public LoginWatch {
 public:
  PokeWatch() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~PokeWatch() override { close(fd_); }
  int Fd() const override { return fd_; }
  void Flush() override {
    std::uint64_t v;
    if (read(fd_, &v, sizeof v) < 0) return;
  }
  void Poke() {
    const std::uint64_t one = 1;
    if (write(fd_, &one, sizeof one) < 0) std::abort();
  }

 private:
  int fd_;
};

InputEvent Key(std::uint32_t code, bool pressed) {
  InputEvent e;
  e.kind = InputEvent::Key;
  e.code = code;
  e.pressed = pressed;
  return e;
}

InputEvent Click(bool pressed) {
  InputEvent e;
  e.kind = InputEvent::Button;
  e.code = BTN_LEFT;
  e.pressed = pressed;
  return e;
}

InputEvent Move(double dx) {
  InputEvent e;
  e.kind = InputEvent::Motion;
  e.dx = dx;
  return e;
}

// One connection as a program makes it. Each is made by a process of its own
// (so the service sees a pid of its own), which hands the socket back.
struct Client {
  int fd = -1;
  pid_t pid = 0;
  Framer framer{kMaxServerPayload};
  Bytes pending;
  std::vector<Record> records;
  std::vector<CountState> states;
  bool accepted = false;
  bool refused = false;
  Refuse refusal;
  bool closed = false;

  Client() = default;
  Client(const Client&) = delete;
  ~Client() {
    if (fd >= 0) close(fd);
  }

  void Send(const Bytes& b) const {
    if (send(fd, b.data(), b.size(), MSG_NOSIGNAL) < 0) {
      // The service may already have cut it off.
    }
  }
  void Hello(std::uint16_t wants = WantKeys | WantPointer, std::uint32_t delayMs = 600,
             std::uint32_t rateHz = 25, std::uint16_t version = kVersion) const {
    Bytes b;
    AppendHello(b, talvenor_count::Hello{version, wants, delayMs, rateHz});
    Send(b);
  }

  // Reads what has come; false when nothing came within ms.
  bool Pump(int ms) {
    pollfd p{fd, POLLIN, 0};
    if (closed || poll(&p, 1, ms) <= 0) return false;
    std::uint8_t buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) {
      closed = true;
      return true;
    }
    std::size_t at = 0;
    while (at < static_cast<std::size_t>(n)) {
      std::size_t taken = 0;
      Message m;
      const Framer::Result r = framer.Feed(buf + at, static_cast<std::size_t>(n) - at, taken, m);
      at += taken;
      if (r == Framer::Result::Bad) std::abort();
      if (r != Framer::Result::Got) continue;
      Accept a;
      CountState s;
      if (ParseAccept(m, a)) {
        accepted = true;
      } else if (ParseStatus(m, s)) {
        states.push_back(s);
      } else if (ParseRefuse(m, refusal)) {
        refused = true;
      } else if (!ParseBatch(m, records)) {
        ADD_FAILURE() << "a message that does not parse, type " << int(m.type);
      }
    }
    return true;
  }
  template <class Pred>
  bool WaitFor(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Pump(50);
    }
    return true;
  }
  std::size_t Count(RecordKind kind) const {
    std::size_t n = 0;
    for (const Record& r : records) n += r.kind == kind;
    return n;
  }
};

// A one-byte message with room for one descriptor beside it.
struct FdMessage {
  iovec iov;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  explicit FdMessage(char* byte) : iov{byte, 1} {
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
  }
};

struct Service {
  std::string dir, path;
  int listenFd = -1;
  int stopFd = eventfd(0, EFD_CLOEXEC);
  FakeLogin facts;
  PokeWatch watch;
  PipeSource input;
  std::unique_ptr<Server> server;
  std::future<int> done;

  explicit Service(ServerOptions options = {}, bool devicesOpen = true) : input(devicesOpen) {
    char tmpl[] = "/tmp/countd-test-XXXXXX";
    dir = mkdtemp(tmpl);
    chmod(dir.c_str(), 0755);
    path = dir + "/countd.sock";
    listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    if (bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd, 64) != 0)
      std::abort();
    chmod(path.c_str(), 0666);
    // Alice (this test's user) in front of seat0 in session 2; her second
    // graphical session 6 is on the same seat, in the background.
    facts.SetSession({"2", geteuid(), "seat0", "wayland", "user", false});
    facts.SetSession({"6", geteuid(), "seat0", "x11", "user", false});
    facts.SetSession({"c1", 64000, "seat0", "wayland", "greeter", false});
    facts.SetActive("seat0", "2");
    server = std::make_unique<Server>(listenFd, input, facts, watch, options);
    done = std::async(std::launch::async, [this] { return server->Run(stopFd); });
  }
  ~Service() {
    const std::uint64_t one = 1;
    if (write(stopFd, &one, sizeof one) < 0) std::abort();
    done.wait();
    server.reset();
    close(listenFd);
    close(stopFd);
    unlink(path.c_str());
    rmdir(dir.c_str());
  }

  // A new connection from a process of its own, running as uid (this test's
  // user when -1). place: the session it belongs to, "manager" for the user's
  // service manager, "" for neither.
  std::unique_ptr<Client> Connect(const std::string& place, uid_t uid = uid_t(-1)) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
      close(pair[0]);
      if (uid != uid_t(-1) && setresuid(uid, uid, uid) != 0) _exit(3);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strcpy(addr.sun_path, path.c_str());
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(4);
      char one = 1;
      FdMessage msg(&one);
      cmsghdr* c = CMSG_FIRSTHDR(&msg.msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
      _exit(sendmsg(pair[1], &msg.msg, 0) == 1 ? 0 : 5);
    }
    close(pair[1]);
    auto client = std::make_unique<Client>();
    client->pid = pid;
    char one = 0;
    FdMessage msg(&one);
    if (recvmsg(pair[0], &msg.msg, MSG_CMSG_CLOEXEC) == 1 && CMSG_FIRSTHDR(&msg.msg))
      std::memcpy(&client->fd, CMSG_DATA(CMSG_FIRSTHDR(&msg.msg)), sizeof(int));
    close(pair[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_GE(client->fd, 0) << "the connecting process ended with " << status;
    if (place == "manager")
      facts.PutUnderUserManager(pid, uid == uid_t(-1) ? geteuid() : uid);
    else if (!place.empty())
      facts.PutInSession(pid, place);
    return client;
  }
};

TEST(CountService, TheActiveSessionsClientGetsCountsAndASwitchMovesThemWithinOneBatch) {
  Service s;
  auto front = s.Connect("2");
  auto managed = s.Connect("manager");
  auto behind = s.Connect("6");
  for (Client* c : {front.get(), managed.get(), behind.get()}) c->Hello();
  for (Client* c : {front.get(), managed.get(), behind.get()})
    ASSERT_TRUE(c->WaitFor([&] { return c->accepted && !c->states.empty(); }));
  EXPECT_EQ(front->states.back(), CountState::Counting);
  EXPECT_EQ(managed->states.back(), CountState::Counting);
  EXPECT_EQ(behind->states.back(), CountState::Paused);

  s.input.Send({Key(KEY_A, true), Key(KEY_A, false), Click(true), Click(false)});
  ASSERT_TRUE(front->WaitFor([&] { return front->records.size() >= 4; }));
  ASSERT_TRUE(managed->WaitFor([&] { return managed->records.size() >= 4; }));
  EXPECT_EQ(front->Count(RecordKind::KeyDown), 1u);
  EXPECT_EQ(front->Count(RecordKind::KeyUp), 1u);
  EXPECT_EQ(front->Count(RecordKind::ButtonDown), 1u);

  // Alice switches to her other session, then types on.
  s.facts.SetActive("seat0", "6");
  s.watch.Poke();
  s.input.Send({Key(KEY_B, true), Key(KEY_B, false)});
  ASSERT_TRUE(behind->WaitFor([&] { return behind->Count(RecordKind::KeyDown) == 1; }));
  EXPECT_EQ(behind->states.back(), CountState::Counting);
  ASSERT_TRUE(managed->WaitFor([&] { return managed->Count(RecordKind::KeyDown) == 2; }));
  ASSERT_TRUE(front->WaitFor([&] { return front->states.back() == CountState::Paused; }));
  // The greeter comes to the front: nobody counts what is typed there.
  s.facts.SetActive("seat0", "c1");
  s.watch.Poke();
  s.input.Send({Key(KEY_C, true), Key(KEY_C, false)});
  ASSERT_TRUE(behind->WaitFor([&] { return behind->states.back() == CountState::Paused; }));
  ASSERT_TRUE(managed->WaitFor([&] { return managed->states.back() == CountState::Paused; }));
  // What was typed there is read before the seat changes hands again; read
  // after the switch, it would be the new session's.
  ASSERT_TRUE(s.input.WaitTaken());
  // Back to the first session: a key typed now is its, and only its.
  s.facts.SetActive("seat0", "2");
  s.watch.Poke();
  s.input.Send({Key(KEY_D, true), Key(KEY_D, false)});
  ASSERT_TRUE(front->WaitFor([&] { return front->Count(RecordKind::KeyDown) >= 2; }));
  ASSERT_TRUE(managed->WaitFor([&] { return managed->Count(RecordKind::KeyDown) >= 3; }));
  for (Client* c : {front.get(), managed.get(), behind.get()}) c->Pump(200);
  EXPECT_EQ(front->Count(RecordKind::KeyDown), 2u);
  EXPECT_EQ(behind->Count(RecordKind::KeyDown), 1u);
  EXPECT_EQ(managed->Count(RecordKind::KeyDown), 3u);
}

TEST(CountService, RefusesWithAReasonAndCloses) {
  struct Case {
    const char* name;
    std::string place;
    std::uint16_t version;
    bool devices;
    RefuseReason reason;
  };
  const Case cases[] = {
      {"outside any session", "", kVersion, true, RefuseReason::NoSession},
      {"in the greeter's session", "c1", kVersion, true, RefuseReason::NoSession},
      {"another version", "2", kVersion + 1, true, RefuseReason::Version},
      {"no readable devices", "2", kVersion, false, RefuseReason::Unavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Service s({}, c.devices);
    auto client = s.Connect(c.place);
    client->Hello(WantKeys, 600, 25, c.version);
    ASSERT_TRUE(client->WaitFor([&] { return client->closed; }));
    EXPECT_TRUE(client->refused);
    EXPECT_FALSE(client->accepted);
    EXPECT_EQ(client->refusal.reason, c.reason);
    EXPECT_FALSE(client->refusal.text.empty());
  }
}

TEST(CountService, GarbageDropsItsSenderAndTheOthersGoOn) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool helloFirst;
  };
  Bytes secondHello;
  AppendHello(secondHello, Hello{});
  const Case cases[] = {
      {"a nonzero header byte", {1, 7, 0, 0}, false},
      {"a length over the limit", {1, 0, 0xff, 0x7f}, false},
      {"a hello of the wrong size", {1, 0, 2, 0, 1, 0}, false},
      {"a message of no known type", {0x55, 0, 0}, true},
      {"a second hello", secondHello, true},
      {"a repeat out of range", {2, 0, 8, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0}, true},
  };
  Service s;
  auto good = s.Connect("2");
  good->Hello();
  ASSERT_TRUE(good->WaitFor([&] { return good->accepted; }));
  std::size_t keys = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bad = s.Connect("2");
    if (c.helloFirst) {
      bad->Hello();
      ASSERT_TRUE(bad->WaitFor([&] { return bad->accepted; }));
    }
    Bytes junk = c.bytes;
    junk.resize(std::max<std::size_t>(junk.size(), 4));
    bad->Send(junk);
    ASSERT_TRUE(bad->WaitFor([&] { return bad->closed; }));
    EXPECT_TRUE(bad->refused);
    EXPECT_EQ(bad->refusal.reason, RefuseReason::Malformed);
    s.input.Send({Key(KEY_Z, true), Key(KEY_Z, false)});
    ++keys;
    ASSERT_TRUE(good->WaitFor([&] { return good->Count(RecordKind::KeyDown) == keys; }));
  }
  // One that sends half a message and hangs up.
  auto half = s.Connect("2");
  half->Send({1, 0, 12, 0, 1});
  half.reset();
  s.input.Send({Key(KEY_Z, true), Key(KEY_Z, false)});
  ASSERT_TRUE(good->WaitFor([&] { return good->Count(RecordKind::KeyDown) == keys + 1; }));
}

TEST(CountService, AClientThatDoesNotReadIsDroppedWhileTheOthersGetEverything) {
  ServerOptions o;
  o.maxOutput = 4096;
  o.sendBuffer = 4096;
  Service s(o);
  auto sleeper = s.Connect("2");
  auto reader = s.Connect("2");
  sleeper->Hello(WantPointer);
  reader->Hello(WantPointer);
  ASSERT_TRUE(sleeper->WaitFor([&] { return sleeper->accepted && !sleeper->states.empty(); }));
  ASSERT_TRUE(reader->WaitFor([&] { return reader->accepted; }));
  // The sleeper reads nothing from here on.
  std::size_t sent = 0;
  bool dropped = false;
  for (int round = 0; round < 400 && !dropped; ++round) {
    std::vector<InputEvent> clicks;
    for (int i = 0; i < 250; ++i) clicks.push_back(Click(i % 2 == 0));
    s.input.Send(clicks);
    sent += clicks.size();
    ASSERT_TRUE(reader->WaitFor([&] { return reader->records.size() == sent; }));
    pollfd p{sleeper->fd, POLLRDHUP, 0};
    dropped = poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP));
  }
  EXPECT_TRUE(dropped);
  EXPECT_EQ(reader->records.size(), sent);
}

TEST(CountService, ConnectionsPerUserAreCapped) {
  ServerOptions o;
  o.maxPerUser = 3;
  Service s(o);
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(s.Connect("2"));
  // The fourth is refused before it says anything.
  Client& extra = *clients[3];
  ASSERT_TRUE(extra.WaitFor([&] { return extra.closed; }));
  EXPECT_TRUE(extra.refused);
  EXPECT_EQ(extra.refusal.reason, RefuseReason::TooMany);
  for (int i = 0; i < 3; ++i) {
    clients[i]->Hello();
    ASSERT_TRUE(clients[i]->WaitFor([&] { return clients[i]->accepted; }));
  }
  // One goes: a new one fits again.
  clients[0].reset();
  auto again = s.Connect("2");
  again->Hello();
  ASSERT_TRUE(again->WaitFor([&] { return again->accepted || again->closed; }));
  EXPECT_TRUE(again->accepted);
}

TEST(CountService, ASilentClientIsDroppedAndTheServiceEndsAfterTheLastClient) {
  ServerOptions o;
  o.helloTimeoutMs = 200;
  // Long enough for the first client to connect on a loaded machine.
  o.idleExitMs = 1500;
  Service s(o);
  auto client = s.Connect("2");
  client->Hello();
  ASSERT_TRUE(client->WaitFor([&] { return client->accepted; }));
  auto silent = s.Connect("2");
  ASSERT_TRUE(silent->WaitFor([&] { return silent->closed; }));
  EXPECT_FALSE(silent->accepted);
  // It stays while a client is there, longer than the idle time.
  EXPECT_EQ(s.done.wait_for(std::chrono::milliseconds(2000)), std::future_status::timeout);
  client.reset();
  ASSERT_EQ(s.done.wait_for(std::chrono::milliseconds(kLimitMs)), std::future_status::ready);
  EXPECT_EQ(s.done.get(), 0);
  s.done = std::async(std::launch::deferred, [] { return 0; });
}

// Waits for a condition of the service's side.
template <class Pred>
bool Eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(CountService, TapsClickWhileTheUserInFrontHasADesktopThatWantsThem) {
  Service s;
  auto behind = s.Connect("6");
  behind->Hello(WantPointer | WantTapClicks);
  ASSERT_TRUE(behind->WaitFor([&] { return !behind->states.empty(); }));
  auto front = s.Connect("2");
  front->Hello(WantPointer);
  ASSERT_TRUE(front->WaitFor([&] { return !front->states.empty(); }));
  // Only a client that gets no input wants taps: they stay off.
  auto both = s.Connect("2");
  both->Hello(WantKeys);
  ASSERT_TRUE(both->WaitFor([&] { return !both->states.empty(); }));
  EXPECT_FALSE(s.input.Tapping());
  // The session that wants them comes to the front, and goes again.
  s.facts.SetActive("seat0", "6");
  s.watch.Poke();
  ASSERT_TRUE(Eventually([&] { return s.input.Tapping(); }));
  s.facts.SetActive("seat0", "2");
  s.watch.Poke();
  ASSERT_TRUE(Eventually([&] { return !s.input.Tapping(); }));
  // One in front that wants them, then gone.
  auto tapper = s.Connect("2");
  tapper->Hello(WantKeys | WantTapClicks);
  ASSERT_TRUE(Eventually([&] { return s.input.Tapping(); }));
  tapper.reset();
  ASSERT_TRUE(Eventually([&] { return !s.input.Tapping(); }));
}

TEST(CountService, HeldKeysRepeatForTheClientAndStopAtTheRelease) {
  Service s;
  auto client = s.Connect("2");
  client->Hello(WantKeys, 100, 50);
  ASSERT_TRUE(client->WaitFor([&] { return client->accepted; }));
  s.input.Send({Key(KEY_A, true), Key(KEY_LEFTSHIFT, true)});
  ASSERT_TRUE(client->WaitFor([&] { return client->Count(RecordKind::KeyRepeat) >= 5; }));
  s.input.Send({Key(KEY_A, false), Key(KEY_LEFTSHIFT, false)});
  ASSERT_TRUE(client->WaitFor([&] { return client->Count(RecordKind::KeyUp) == 2; }));
  const std::size_t repeats = client->Count(RecordKind::KeyRepeat);
  client->Pump(300);
  EXPECT_EQ(client->Count(RecordKind::KeyRepeat), repeats);
}

// A mouse streaming at 1000 Hz is read in gathered windows: nothing of the
// stream is lost, the stream's last moves come although nothing follows them,
// and keys typed meanwhile come whole and in order.
TEST(CountService, AStreamOfMovesWithKeysAmidArrivesWhole) {
  Service s;
  auto client = s.Connect("2");
  client->Hello(WantKeys | WantPointer, 0, 0);
  ASSERT_TRUE(client->WaitFor([&] { return client->accepted; }));
  constexpr int kMoves = 300;
  for (int i = 0; i < kMoves; ++i) {
    s.input.Send({Move(1)});
    if (i == 100) s.input.Send({Key(KEY_A, true)});
    if (i == 200) s.input.Send({Key(KEY_A, false)});
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto travel = [&] {
    std::int64_t x = 0;
    for (const Record& r : client->records)
      if (r.kind == RecordKind::Motion) x += r.a;
    return x;
  };
  ASSERT_TRUE(client->WaitFor([&] { return travel() >= kMoves * kMotionOne; }))
      << "travel " << travel();
  ASSERT_TRUE(client->WaitFor([&] { return client->Count(RecordKind::KeyUp) == 1; }));
  client->Pump(200);
  EXPECT_EQ(travel(), kMoves * kMotionOne);
  std::vector<RecordKind> keys;
  for (const Record& r : client->records)
    if (r.kind == RecordKind::KeyDown || r.kind == RecordKind::KeyUp) keys.push_back(r.kind);
  EXPECT_EQ(keys, (std::vector<RecordKind>{RecordKind::KeyDown, RecordKind::KeyUp}));
}

}  // namespace
