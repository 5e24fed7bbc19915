#include "platform/sound/CanberraSound.h"

#include <canberra.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/OnFirstUse.h"

namespace platform {

struct CanberraSoundPlayer::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable changed;
  std::optional<std::string> pending;
  bool busy = false;
  bool stop = false;
  bool finished = false;
  bool started = false;
  int played = 0;
  int lastResult = 0;
};

namespace {

// All sounds share one id, so cancelling it stops whatever plays.
constexpr std::uint32_t kSoundId = 1;

// libcanberra's entry points: opened on the first sound, since most runs play
// none for a long time or never.
struct Canberra {
  decltype(&ca_context_create) create;
  decltype(&ca_context_destroy) destroy;
  decltype(&ca_context_set_driver) setDriver;
  decltype(&ca_context_change_props) changeProps;
  decltype(&ca_context_open) open;
  decltype(&ca_context_play) play;
  decltype(&ca_context_cancel) cancel;
};

// Null when the library cannot be loaded; only the worker thread asks.
const Canberra* LoadCanberra() {
  static const Canberra* loaded = []() -> const Canberra* {
    static Canberra ca;
    const bool complete = LibraryOnFirstUse("libcanberra.so.0")
                              .Get(ca.create, "ca_context_create")
                              .Get(ca.destroy, "ca_context_destroy")
                              .Get(ca.setDriver, "ca_context_set_driver")
                              .Get(ca.changeProps, "ca_context_change_props")
                              .Get(ca.open, "ca_context_open")
                              .Get(ca.play, "ca_context_play")
                              .Get(ca.cancel, "ca_context_cancel")
                              .Complete();
    return complete ? &ca : nullptr;
  }();
  return loaded;
}

ca_context* OpenContext(const Canberra& ca) {
  ca_context* ctx = nullptr;
  if (ca.create(&ctx) != CA_SUCCESS) return nullptr;
  if (ca.setDriver(ctx, "pulse") != CA_SUCCESS ||
      ca.changeProps(ctx, CA_PROP_APPLICATION_NAME, "Talvenor", CA_PROP_APPLICATION_ID, "talvenor",
                     nullptr) != CA_SUCCESS ||
      ca.open(ctx) != CA_SUCCESS) {
    ca.destroy(ctx);
    return nullptr;
  }
  return ctx;
}

void Worker(std::shared_ptr<CanberraSoundPlayer::Shared> s) {
  const Canberra* ca = nullptr;
  ca_context* ctx = nullptr;
  for (;;) {
    std::string file;
    {
      std::unique_lock lock(s->mutex);
      s->busy = false;
      s->changed.notify_all();
      s->wake.wait(lock, [&] { return s->stop || s->pending.has_value(); });
      if (s->stop) break;
      file = std::move(*s->pending);
      s->pending.reset();
      s->busy = true;
    }
    // A context that lost its server is made anew, so a server started later
    // is found.
    if (!ca) ca = LoadCanberra();
    if (ca && !ctx) ctx = OpenContext(*ca);
    int result = CA_ERROR_NOTAVAILABLE;
    if (ctx) {
      ca->cancel(ctx, kSoundId);
      result =
          ca->play(ctx, kSoundId, CA_PROP_MEDIA_FILENAME, file.c_str(), CA_PROP_EVENT_DESCRIPTION,
                   "Talvenor reminder", CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
      if (result == CA_ERROR_DISCONNECTED || result == CA_ERROR_STATE ||
          result == CA_ERROR_FORKED) {
        ca->destroy(ctx);
        ctx = nullptr;
      }
    }
    std::lock_guard lock(s->mutex);
    ++s->played;
    s->lastResult = result;
  }
  if (ctx) ca->destroy(ctx);
  std::lock_guard lock(s->mutex);
  s->finished = true;
  s->changed.notify_all();
}

}  // namespace

CanberraSoundPlayer::CanberraSoundPlayer() : shared_(std::make_shared<Shared>()) {}

CanberraSoundPlayer::~CanberraSoundPlayer() {
  std::unique_lock lock(shared_->mutex);
  if (!shared_->started) return;
  shared_->stop = true;
  shared_->wake.notify_all();
  // The worker owns its share of the state, so it may outlive the player.
  shared_->changed.wait_for(lock, std::chrono::seconds(1), [&] { return shared_->finished; });
}

void CanberraSoundPlayer::Play(const QString& file) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->started) {
    std::thread(Worker, shared_).detach();
    shared_->started = true;
  }
  shared_->pending = file.toStdString();
  shared_->wake.notify_one();
}

bool CanberraSoundPlayer::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, limit, [&] {
    return !shared_->started || (!shared_->busy && !shared_->pending.has_value());
  });
}

int CanberraSoundPlayer::PlayedCount() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->played;
}

int CanberraSoundPlayer::LastResult() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lastResult;
}

}  // namespace platform
