// The hook libraries' side of the counting service: the records of its batches
// made into the posted messages (keys with no identity, pointer positions held
// on the screens), the client's connection through the service's faults and
// restarts, the way each library chooses on a Wayland session, and the gate
// that keeps direct reading of the devices to the user in front of the seat.
#include <dlfcn.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CountProtocol.h"
#include "InputFixtures.h"
#include "ServiceClient.h"
#include "SessionGate.h"
#include "monitor/CPKeyHook.h"
#include "monitor/CPMouseHook.h"
#include "platform/keyboard/Keyboard.h"
#include "platform/keyboard/WinKeys.h"
#include "support/Fakes.h"

using namespace talvenor_hooks;
using namespace hooktest;
namespace cp = talvenor_count;

namespace {

using Records = std::vector<cp::Record>;

}  // namespace

namespace talvenor_count {
void PrintTo(const Record& r, std::ostream* os) {
  *os << "{kind " << int(r.kind) << " #" << int(r.index) << " " << r.a << "," << r.b << "}";
}
}  // namespace talvenor_count

namespace {

cp::Record Rec(cp::RecordKind kind, std::uint8_t index = 0, std::int32_t a = 0,
               std::int32_t b = 0) {
  cp::Record r;
  r.kind = kind;
  r.index = index;
  r.a = a;
  r.b = b;
  return r;
}
const cp::Record kDown = Rec(cp::RecordKind::KeyDown);
const cp::Record kRepeat = Rec(cp::RecordKind::KeyRepeat);
const cp::Record kUp = Rec(cp::RecordKind::KeyUp);

// Waits for a condition, pumping the event loop where there is one; false
// after a limit that only catches a hang.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread()) QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// A counting service of the test's own at a socket in a folder of its own.
// Every connection it accepts reads the client's hello and then runs the
// script with the connection's number (from 1) on a thread of its own; the
// connection closes when the script returns.
class FakeService {
 public:
  using Script = std::function<void(int fd, int number, const cp::Hello& hello)>;

  explicit FakeService(Script script) : script_(std::move(script)) {
    char dir[] = "/tmp/talvenor-countd-test.XXXXXX";
    dir_ = mkdtemp(dir);
    path = dir_ + "/countd.sock";
    wake_ = eventfd(0, EFD_CLOEXEC);
    Listen();
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeService() {
    ending_ = true;
    const std::uint64_t one = 1;
    EXPECT_EQ(write(wake_, &one, sizeof one), 8);
    thread_.join();
    for (std::thread& t : connections_threads_) t.join();
    StopListening();
    close(wake_);
    rmdir(dir_.c_str());
  }

  // The service goes away: nothing listens at the path until Listen.
  void StopListening() {
    std::lock_guard<std::mutex> lock(m_);
    if (listen_ >= 0) close(listen_);
    listen_ = -1;
    unlink(path.c_str());
  }
  void Listen() {
    std::lock_guard<std::mutex> lock(m_);
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(listen_, 8), 0);
  }
  int Connections() const { return connections_.load(); }
  std::vector<cp::Hello> Hellos() {
    std::lock_guard<std::mutex> lock(m_);
    return hellos_;
  }
  // True once the test says so: a script that keeps its connection open
  // waits for this (or for the end of the service).
  bool WaitRelease(int limitMs = 10000) {
    return WaitUntil([this] { return released_.load() || ending_.load(); }, limitMs);
  }
  void Release() { released_ = true; }

  std::string path;

 private:
  static bool ReadHello(int fd, cp::Hello& hello) {
    cp::Framer framer(cp::kMaxClientPayload);
    std::uint8_t byte;
    for (;;) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0 || recv(fd, &byte, 1, 0) != 1) return false;
      std::size_t taken = 0;
      cp::Message m;
      const cp::Framer::Result r = framer.Feed(&byte, 1, taken, m);
      if (r == cp::Framer::Result::Bad) return false;
      if (r == cp::Framer::Result::Got)
        return m.type == static_cast<std::uint8_t>(cp::MessageType::Hello) &&
               cp::ParseHello(m, hello);
    }
  }

  void Run() {
    for (;;) {
      int lfd;
      {
        std::lock_guard<std::mutex> lock(m_);
        lfd = listen_;
      }
      pollfd fds[2] = {{wake_, POLLIN, 0}, {lfd, POLLIN, 0}};
      // While nothing listens the loop looks again now and then.
      const int n = poll(fds, lfd >= 0 ? 2 : 1, lfd >= 0 ? 20 : 5);
      if (n > 0 && fds[0].revents) {
        ending_ = true;
        return;
      }
      if (n <= 0 || !(fds[1].revents & POLLIN)) continue;
      const int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      connections_threads_.emplace_back([this, fd] {
        cp::Hello hello;
        if (ReadHello(fd, hello)) {
          int number;
          {
            std::lock_guard<std::mutex> lock(m_);
            hellos_.push_back(hello);
            number = ++connections_;
          }
          script_(fd, number, hello);
        }
        close(fd);
      });
    }
  }

  Script script_;
  std::string dir_;
  int wake_ = -1;
  int listen_ = -1;
  std::mutex m_;
  std::vector<cp::Hello> hellos_;
  std::atomic<int> connections_{0};
  std::atomic<bool> released_{false}, ending_{false};
  std::thread thread_;
  std::vector<std::thread> connections_threads_;
};

std::vector<std::uint8_t> Accepted(cp::CountState state = cp::CountState::Counting) {
  std::vector<std::uint8_t> out;
  cp::AppendAccept(out, cp::Accept{cp::kVersion, 100});
  cp::AppendStatus(out, state);
  return out;
}
std::vector<std::uint8_t> Batch(const Records& records) {
  std::vector<std::uint8_t> out;
  cp::AppendBatches(out, records);
  return out;
}
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records what the client hands on.
class RecordingSink : public CountSink {
 public:
  void OnRecord(const cp::Record& r) override {
    std::lock_guard<std::mutex> lock(m_);
    records_.push_back(r);
  }
  void EndBatch() override { ++batches; }
  void OnLost() override { ++lost; }
  Records Got() {
    std::lock_guard<std::mutex> lock(m_);
    return records_;
  }
  std::atomic<int> batches{0}, lost{0};

 private:
  std::mutex m_;
  Records records_;
};

ServiceClient::Options OptionsFor(const FakeService& service) {
  ServiceClient::Options o;
  o.path = service.path;
  o.hello.wants = cp::WantKeys;
  o.hello.repeatDelayMs = 250;
  o.hello.repeatRateHz = 40;
  o.answerLimitMs = 2000;
  o.retryFirstMs = 10;
  o.retryLongestMs = 100;
  o.retryRefusedMs = 100;
  return o;
}

}  // namespace

// ---- records into messages ----

// Key records name no key: every keystroke made of them has the same neutral
// code and no scan code, and tells only down, repeat or up.
TEST(CountedKeys, KeyRecordsPostNeutralKeystrokesThatTellOnlyDownRepeatAndUp) {
  std::vector<Posted> posted;
  CountedKeys keys(
      [](void* self, std::uintptr_t vk, std::intptr_t data) {
        static_cast<std::vector<Posted>*>(self)->push_back(
            {static_cast<std::uint32_t>(vk), static_cast<std::uint32_t>(data)});
      },
      &posted);
  for (const cp::Record& r : {kDown, kRepeat, kRepeat, kUp, Rec(cp::RecordKind::ButtonDown, 1),
                              Rec(cp::RecordKind::Motion, 0, 256, 0)})
    keys.OnRecord(r);
  using platform::keys::VK_UNKNOWN;
  const std::vector<Posted> want = {{VK_UNKNOWN, 0x00000001u},
                                    {VK_UNKNOWN, 0x40000001u},
                                    {VK_UNKNOWN, 0x40000001u},
                                    {VK_UNKNOWN, 0xC0000001u}};
  EXPECT_EQ(posted, want) << "pointer records post nothing on the keyboard's side";
}

struct PointerCase {
  const char* what;
  std::vector<Records> batches;
  std::vector<MouseFixture::Message> want;
};
void PrintTo(const PointerCase& c, std::ostream* os) {
  *os << c.what;
}

class CountedPointerCases : public ::testing::TestWithParam<PointerCase> {};

// On a 1000 x 800 screen, the pointer starting at its middle (500, 400).
TEST_P(CountedPointerCases, PostTheMessagesTheDevicesWouldAtTheirPlaces) {
  MouseFixture f;
  CountedPointer pointer(f.input);
  for (const Records& batch : GetParam().batches) {
    for (const cp::Record& r : batch) pointer.OnRecord(r);
    pointer.EndBatch();
  }
  EXPECT_EQ(f.posted, GetParam().want);
}

using K = cp::RecordKind;
INSTANTIATE_TEST_SUITE_P(
    Table, CountedPointerCases,
    ::testing::Values(
        PointerCase{"motion in 1/256 pixels, each record a move: a corner keeps its travel",
                    {{Rec(K::Motion, 0, 10 * 256 + 128, 0), Rec(K::Motion, 0, 128, -256 * 4)},
                     {Rec(K::Motion, 0, -256, 0)}},
                    {{512, 511, 400}, {512, 511, 396}, {512, 510, 396}}},
        PointerCase{"motion is held on the screen",
                    {{Rec(K::Motion, 0, 256 * 5000, 256 * 5000)}, {Rec(K::Motion, 0, -256, 0)}},
                    {{512, 999, 799}, {512, 998, 799}}},
        PointerCase{"buttons by number at the place after the motion before them",
                    {{Rec(K::Motion, 0, 256 * 20, 0), Rec(K::ButtonDown, cp::ButtonLeft),
                      Rec(K::ButtonUp, cp::ButtonLeft), Rec(K::ButtonDown, cp::ButtonRight),
                      Rec(K::ButtonUp, cp::ButtonRight), Rec(K::ButtonDown, cp::ButtonMiddle),
                      Rec(K::ButtonDown, cp::ButtonBack), Rec(K::ButtonDown, 77)}},
                    {{512, 520, 400},
                     {513, 520, 400},
                     {514, 520, 400},
                     {516, 520, 400},
                     {517, 520, 400},
                     {519, 520, 400},
                     {523, 520, 400}}},
        PointerCase{
            "wheel steps in 1/120, parts adding up, both axes",
            {{Rec(K::Wheel, 0, 60, 0), Rec(K::Wheel, 0, 60, 0)}, {Rec(K::Wheel, 0, -240, 120)}},
            {{522, 500, 400}, {522, 500, 400}, {522, 500, 400}, {526, 500, 400}}},
        PointerCase{"absolute positions as fractions of the screens",
                    {{Rec(K::Absolute, 0, 0, 0)}, {Rec(K::Absolute, 0, 65535, 65535)}},
                    {{512, 0, 0}, {512, 999, 799}}},
        PointerCase{"a touch drives the pointer and the left button; a second finger clicks "
                    "nothing",
                    {{Rec(K::TouchDown, 0, 32768, 0), Rec(K::TouchDown, 1, 0, 0),
                      Rec(K::TouchMotion, 1, 100, 100), Rec(K::TouchUp, 1), Rec(K::TouchUp, 0)}},
                    {{512, 500, 0}, {513, 500, 0}, {514, 500, 0}}}));

// A connection lost mid-touch never sends that finger's lift: the next touch
// must still press, and nothing lifts twice.
TEST(CountedPointer, ATouchCutOffByALostConnectionDoesNotBlockTheNext) {
  MouseFixture f;
  CountedPointer pointer(f.input);
  pointer.OnRecord(Rec(K::TouchDown, 0, 0, 0));
  pointer.EndBatch();
  pointer.OnLost();
  pointer.OnRecord(Rec(K::TouchDown, 1, 65535, 65535));
  pointer.OnRecord(Rec(K::TouchUp, 1));
  pointer.EndBatch();
  const std::vector<MouseFixture::Message> want = {
      {512, 0, 0}, {513, 0, 0}, {512, 999, 799}, {513, 999, 799}, {514, 999, 799}};
  EXPECT_EQ(f.posted, want);
}

// ---- the connection ----

TEST(ServiceClient, SaysHelloAndHandsOnEachBatchWhole) {
  FakeService service([](int fd, int, const cp::Hello&) {
    // The answer, the status and two batches in one write: what came with
    // the answer is not lost.
    WriteAll(fd, Accepted() + Batch({kDown, kUp}) + Batch({kDown, kRepeat}));
    pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 10000);  // until the client goes
  });
  RecordingSink sink;
  ServiceClient client;
  ASSERT_TRUE(client.Start(OptionsFor(service), &sink));
  ASSERT_TRUE(WaitUntil([&] { return sink.batches == 2; }));
  EXPECT_EQ(sink.Got(), (Records{kDown, kUp, kDown, kRepeat}));
  EXPECT_TRUE(client.Counting());
  ASSERT_EQ(service.Hellos().size(), 1u);
  const cp::Hello hello = service.Hellos()[0];
  EXPECT_EQ(hello.version, cp::kVersion);
  EXPECT_EQ(hello.wants, cp::WantKeys);
  EXPECT_EQ(hello.repeatDelayMs, 250u);
  EXPECT_EQ(hello.repeatRateHz, 40u);
  EXPECT_TRUE(client.Stop());
  EXPECT_FALSE(client.Stop());
}

// Nothing listening, a refusal or anything but an acceptance ends the start,
// so the library can choose another way; a refusal's reason is kept for the
// user.
TEST(ServiceClient, AStartWithoutAnAcceptanceFails) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> answer;  // empty: none
    bool listening;
    const char* refusal;
  };
  std::vector<std::uint8_t> refuse, status, bad = {0x81, 1, 4, 0, 1, 0, 100, 0};
  cp::AppendRefuse(refuse, cp::RefuseReason::NoSession, "not in a graphical session");
  cp::AppendStatus(status, cp::CountState::Counting);
  const Case cases[] = {
      {"nothing listens", {}, false, ""},
      {"a refusal", refuse, true, "not in a graphical session"},
      {"a status before any acceptance", status, true, ""},
      {"a malformed header", bad, true, ""},
  };
  for (const Case& c : cases) {
    FakeService service([&](int fd, int, const cp::Hello&) {
      WriteAll(fd, c.answer);
      service.WaitRelease();
    });
    if (!c.listening) service.StopListening();
    ServiceClient::Options options = OptionsFor(service);
    options.answerLimitMs = 300;
    RecordingSink sink;
    ServiceClient client;
    EXPECT_FALSE(client.Start(options, &sink)) << c.what;
    EXPECT_FALSE(client.Running()) << c.what;
    EXPECT_EQ(client.Refusal(), c.refusal) << c.what;
    service.Release();
  }
}

// A service that socket activation is still starting may answer after the
// start stopped waiting: the client waits on, and counts once it answers.
TEST(ServiceClient, AServiceSlowToAnswerIsWaitedFor) {
  FakeService service([&](int fd, int, const cp::Hello&) {
    service.WaitRelease();
    WriteAll(fd, Accepted() + Batch({kDown}));
    pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 10000);
  });
  ServiceClient::Options options = OptionsFor(service);
  options.answerLimitMs = 50;
  RecordingSink sink;
  ServiceClient client;
  ASSERT_TRUE(client.Start(options, &sink));
  EXPECT_EQ(client.Accepted(), 0);
  service.Release();
  ASSERT_TRUE(WaitUntil([&] { return sink.batches == 1; }));
  EXPECT_EQ(client.Accepted(), 1);
  EXPECT_EQ(service.Connections(), 1) << "the first connection waited for, not a new one made";
  EXPECT_EQ(sink.Got(), Records{kDown});
  client.Stop();
}

// A message that does not parse ends the connection; nothing of it counts,
// and the client connects again and goes on counting. Each connection gets
// one good batch, the first also the bad message after it.
TEST(ServiceClient, AMalformedMessageDropsTheConnectionAndCountsNothingOfIt) {
  std::vector<std::uint8_t> cut = Batch({kDown, Rec(K::Motion, 0, 1, 2)});
  cut[2] = static_cast<std::uint8_t>(cut[2] - 3);  // the motion record cut short
  cut.resize(cut.size() - 3);
  std::vector<std::uint8_t> unknownTag = Batch({kDown, kDown});
  unknownTag.back() = 0x7F;
  std::vector<std::uint8_t> refuse;
  cp::AppendRefuse(refuse, cp::RefuseReason::TooMany, "too many");
  const struct {
    const char* what;
    std::vector<std::uint8_t> bad;
  } cases[] = {
      {"second header byte not zero", {0x84, 1, 1, 0, 1}},
      {"longer than a service message may be", {0x84, 0, 0xFF, 0xFF}},
      {"a type no service sends", {0x01, 0, 0, 0}},
      {"a record cut short", cut},
      {"a record of no known kind", unknownTag},
      {"a refusal mid-stream", refuse},
  };
  for (const auto& c : cases) {
    FakeService service([&](int fd, int number, const cp::Hello&) {
      WriteAll(fd, Accepted() + Batch({number == 1 ? kDown : kUp}));
      if (number == 1) WriteAll(fd, c.bad);
      service.WaitRelease();
    });
    RecordingSink sink;
    ServiceClient client;
    ASSERT_TRUE(client.Start(OptionsFor(service), &sink)) << c.what;
    EXPECT_TRUE(WaitUntil([&] { return sink.batches >= 2; })) << c.what;
    EXPECT_EQ(sink.Got(), (Records{kDown, kUp})) << c.what;
    EXPECT_GE(sink.lost, 1) << c.what;
    EXPECT_EQ(client.Accepted(), 2) << c.what;
    service.Release();
    client.Stop();
  }
}

// The service stops (idle exit, a restart, SIGKILL) and comes back: the client
// waits, connects again by itself and counts on; nothing counts twice.
TEST(ServiceClient, AServiceThatGoesAwayAndComesBackIsFoundAgain) {
  FakeService* self = nullptr;
  FakeService service([&](int fd, int number, const cp::Hello&) {
    WriteAll(fd, Accepted() + Batch({number == 1 ? kDown : kRepeat}));
    // The first instance dies; its socket is gone until the next one binds.
    if (number == 1)
      self->StopListening();
    else
      self->WaitRelease();
  });
  self = &service;
  RecordingSink sink;
  ServiceClient client;
  ASSERT_TRUE(client.Start(OptionsFor(service), &sink));
  ASSERT_TRUE(WaitUntil([&] { return sink.lost >= 1; }));
  EXPECT_FALSE(WaitUntil([&] { return client.Connected(); }, 300))
      << "nothing to connect to while the service is away";
  service.Listen();
  ASSERT_TRUE(WaitUntil([&] { return sink.batches == 2; }));
  EXPECT_EQ(sink.Got(), (Records{kDown, kRepeat}));
  EXPECT_EQ(client.Accepted(), 2);
  EXPECT_TRUE(client.Connected());
  service.Release();
  // A stop while the client waits to connect again ends at once.
  service.StopListening();
  ASSERT_TRUE(WaitUntil([&] { return !client.Connected(); }));
  EXPECT_TRUE(client.Stop());
}

// ---- the gate of direct reading ----

// Events of the devices count only while this user's session is the active
// one; the question is asked at most once per interval; a held key stops
// repeating when the session goes to the background and does not start
// again on its return.
TEST(GatedSink, DevicesCountOnlyWhileTheOwnSessionIsActive) {
  KeyFixture f;
  bool active = true;
  int asked = 0, closed = 0;
  GatedSink gate(
      [&] {
        ++asked;
        return active;
      },
      [&] {
        ++closed;
        f.input.Reset();
      },
      20 * kMs);
  gate.Reset(&f.input);
  auto key = [&](std::uint32_t code, bool pressed, std::uint64_t ms) {
    InputEvent e;
    e.kind = InputEvent::Key;
    e.code = code;
    e.pressed = pressed;
    e.timeUs = ms * kMs;
    gate.OnInput(e);
  };
  key(KEY_A, true, 0);
  gate.OnTime(700 * kMs);  // 600, 640, 680
  EXPECT_EQ(f.posted.size(), 4u);
  active = false;  // another user's session comes to the front, A still held
  gate.OnTime(720 * kMs);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(gate.NextDueUs(), 0u) << "nothing repeats for a session in the background";
  key(KEY_B, true, 730);
  key(KEY_B, false, 760);
  gate.OnTime(2000 * kMs);
  EXPECT_EQ(f.posted.size(), 4u) << "another user's keys count for nobody here";
  active = true;
  key(KEY_A, false, 2100);
  key(KEY_C, true, 2110);
  EXPECT_EQ(f.posted.size(), 6u);
  EXPECT_EQ(closed, 1);

  // A stream of 1000 events a second asks once per 20 ms.
  const int before = asked;
  for (std::uint64_t ms = 3000; ms < 4000; ++ms) key(KEY_C, false, ms);
  EXPECT_LE(asked - before, 51);
  EXPECT_GE(asked - before, 49);
}

// ---- the way each library chooses on a Wayland session ----

namespace {

// The real components over the real libraries, on a Wayland session whose
// counting service is the test's (or nothing).
class WaylandWay : public ::testing::Test {
 protected:
  void SetUp() override {
    core.system.exePath = QStringLiteral(TALVENOR_OUT_DIR "/talvenor");
    platform::SetKeyboard(&keyboard);
    Save("XDG_SESSION_TYPE", "wayland");
    Save("WAYLAND_DISPLAY", nullptr);
    Save("TALVENOR_COUNTD_SOCKET", "/nonexistent/countd.sock");
    // The desktop's settings are read only where a test names a desktop.
    Save("XDG_CURRENT_DESKTOP", nullptr);
  }
  void TearDown() override {
    for (auto& [name, value, had] : saved_)
      had ? setenv(name.c_str(), value.c_str(), 1) : unsetenv(name.c_str());
    platform::SetKeyboard(nullptr);
  }
  void Save(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? old : "", old != nullptr});
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  static int Way(const char* lib) {
    void* h = dlopen((std::string(TALVENOR_OUT_DIR "/") + lib).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return -1;
    auto way = reinterpret_cast<int (*)()>(
        dlsym(h, lib[3] == 'k' ? "KeyboardHook_InputWay" : "MouseHook_InputWay"));
    const int w = way ? way() : -2;
    dlclose(h);
    return w;
  }
  static bool DevicesReadable() {
    glob_t g{};
    bool readable = false;
    if (glob("/dev/input/event*", 0, nullptr, &g) == 0)
      for (std::size_t i = 0; i < g.gl_pathc && !readable; ++i)
        readable = access(g.gl_pathv[i], R_OK) == 0;
    globfree(&g);
    return readable;
  }

  fakes::CoreFakes core;
  platform::FakeKeyboard keyboard;
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> saved_;
};

}  // namespace

// With the service answering, both libraries count through it: keys as
// neutral keystrokes that count as key-downs, pointer moves and clicks at
// held positions; the service killed and started again under the running
// hooks, counting resumes and nothing counts twice.
TEST_F(WaylandWay, TheServiceComesFirstAndSurvivesARestart) {
  std::atomic<bool> dying{false};
  FakeService* self = nullptr;
  FakeService service([&](int fd, int number, const cp::Hello& hello) {
    // Keys connect first (a start waits for its answer), then the pointer.
    const bool keys = hello.wants == cp::WantKeys;
    const bool again = number > 2;
    Records records;
    if (keys)
      records = again ? Records{kDown, kUp} : Records{kDown, kRepeat, kRepeat, kUp, kDown, kUp};
    else if (!again)
      records = {Rec(K::Motion, 0, 256 * 30, 256 * 40), Rec(K::ButtonDown, cp::ButtonLeft),
                 Rec(K::ButtonUp, cp::ButtonLeft)};
    else
      records = {Rec(K::ButtonDown, cp::ButtonRight), Rec(K::ButtonUp, cp::ButtonRight)};
    WriteAll(fd, Accepted() + Batch(records));
    if (again) {
      self->WaitRelease();
      return;
    }
    // The first life ends, both connections at once, once both had theirs.
    if (number == 2) {
      self->StopListening();
      dying = true;
    }
    WaitUntil([&] { return dying.load(); });
  });
  self = &service;
  setenv("TALVENOR_COUNTD_SOCKET", service.path.c_str(), 1);

  int keyDowns = 0, keyMessages = 0, clicks = 0;
  std::vector<TMouseStates> mouse;
  {
    TCPKeyHook key(nullptr);
    TCPMouseHook pointer(nullptr);
    key.OnKey = [&](QObject*, TKeyStates s, TKeyNames names) {
      ++keyMessages;
      keyDowns += s.KeyDown;
      EXPECT_EQ(names.KeyChar, 0) << "a counted key makes no character";
      EXPECT_EQ(names.KeyName[0], 0) << "and has no name";
    };
    pointer.OnMouse = [&](QObject*, TMouseStates s) {
      mouse.push_back(s);
      clicks += s.MouseMsg == 513 || s.MouseMsg == 516;
    };
    ASSERT_TRUE(key.Start());
    ASSERT_TRUE(pointer.Start());
    EXPECT_EQ(Way("libkeyboardhook.so"), 2);
    EXPECT_EQ(Way("libmousehook.so"), 2);
    EXPECT_EQ(key.InputWay(), THookWay::CountService);
    ASSERT_TRUE(WaitUntil([&] { return keyMessages == 6 && clicks == 1; }));
    EXPECT_EQ(keyDowns, 4) << "downs and repeats count, ups do not";
    // No compositor told the screens: one 1920 x 1080 screen, the pointer at
    // its middle, moved by (30, 40).
    ASSERT_GE(mouse.size(), 2u);
    EXPECT_EQ(mouse[0].MouseMsg, 512u);
    EXPECT_EQ(mouse[0].X, 990);
    EXPECT_EQ(mouse[0].Y, 580);

    // The service died: both libraries wait and come back on their own.
    ASSERT_TRUE(WaitUntil([&] { return dying.load(); }));
    service.Listen();
    ASSERT_TRUE(WaitUntil([&] { return keyMessages == 8 && clicks == 2; }));
    EXPECT_EQ(keyDowns, 5);
    EXPECT_EQ(service.Connections(), 4);
    EXPECT_EQ(key.InputWay(), THookWay::CountService);
    service.Release();
  }
  EXPECT_EQ(Way("libkeyboardhook.so"), 0) << "nothing runs after the stop";
}

// Without a service that accepts, the libraries fall back to the devices; on
// a machine where none may be read they refuse, say why, and use no way.
TEST_F(WaylandWay, WithoutTheServiceTheDevicesAndThenNothing) {
  if (DevicesReadable()) GTEST_SKIP() << "this machine has input devices this user may read";
  std::vector<std::uint8_t> refuse;
  cp::AppendRefuse(refuse, cp::RefuseReason::NoSession, "outside any graphical session");
  for (const bool listening : {false, true}) {
    FakeService service([&](int fd, int, const cp::Hello&) { WriteAll(fd, refuse); });
    if (!listening) service.StopListening();
    setenv("TALVENOR_COUNTD_SOCKET", service.path.c_str(), 1);
    TCPKeyHook key(nullptr);
    TCPMouseHook pointer(nullptr);
    EXPECT_FALSE(key.Start());
    EXPECT_FALSE(pointer.Start());
    EXPECT_TRUE(key.DevicesUnreadable());
    EXPECT_TRUE(pointer.DevicesUnreadable());
    EXPECT_EQ(key.InputWay(), THookWay::Nothing);
    EXPECT_EQ(Way("libmousehook.so"), 0);
  }
}

// Taps click where the desktop turns tapping on: the pointer asks the service
// for them then, and only then; the keys never ask. (The row with GNOME comes
// last: the settings library keeps the first folders it was shown.)
TEST_F(WaylandWay, ThePointerAsksForTapsWhereTheDesktopTurnsThemOn) {
  char root[] = "/tmp/talvenor-taps.XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  const std::string schemas = SchemaFolder(root, "b");
  const std::string settings = std::string(root) + "/glib-2.0/settings";
  ASSERT_EQ(std::system(("mkdir -p " + settings).c_str()), 0);
  std::ofstream(settings + "/keyfile")
      << "[org/gnome/desktop/peripherals/touchpad]\ntap-to-click=true\n";
  Save("XDG_CONFIG_HOME", root);
  Save("GSETTINGS_BACKEND", "keyfile");
  Save("GSETTINGS_SCHEMA_DIR", schemas.c_str());
  struct Case {
    const char* desktop;
    std::uint16_t pointerWants;
  };
  const Case cases[] = {
      {"KDE", cp::WantPointer},
      {"ubuntu:GNOME", cp::WantPointer | cp::WantTapClicks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    FakeService* self = nullptr;
    FakeService service([&](int fd, int, const cp::Hello&) {
      WriteAll(fd, Accepted());
      self->WaitRelease();
    });
    self = &service;
    setenv("TALVENOR_COUNTD_SOCKET", service.path.c_str(), 1);
    {
      TCPKeyHook key(nullptr);
      TCPMouseHook pointer(nullptr);
      ASSERT_TRUE(key.Start());
      ASSERT_TRUE(pointer.Start());
      ASSERT_TRUE(WaitUntil([&] { return service.Hellos().size() == 2; }));
      service.Release();
    }
    std::vector<std::uint16_t> wants;
    for (const cp::Hello& h : service.Hellos()) wants.push_back(h.wants);
    std::sort(wants.begin(), wants.end());  // the keys' (1) first
    EXPECT_EQ(wants, (std::vector<std::uint16_t>{cp::WantKeys, c.pointerWants}));
  }
  EXPECT_EQ(std::system((std::string("rm -rf ") + root).c_str()), 0);
}
