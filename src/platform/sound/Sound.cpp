#include "platform/sound/Sound.h"

#include "platform/core/ServiceSlot.h"
#include "platform/sound/CanberraSound.h"

namespace platform {
namespace {

ServiceSlot<SoundPlayer, CanberraSoundPlayer> g_sound;

}  // namespace

SoundPlayer& GetSound() {
  return g_sound.Get();
}

void SetSound(SoundPlayer* player) {
  g_sound.Set(player);
}

}  // namespace platform
