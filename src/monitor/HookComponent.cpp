#include "monitor/HookComponent.h"

#include <dlfcn.h>

#include "platform/core/Errors.h"
#include "platform/core/System.h"

namespace hooklib {

void* Open(const char* fileName) {
  const QString path = platform::GetSystem().ExeDir() + QLatin1Char('/') + QLatin1String(fileName);
  return dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
}

void* Symbol(void* library, const char* name) {
  return dlsym(library, name);
}

void Close(void* library) {
  dlclose(library);
}

}  // namespace hooklib

THookComponent::THookComponent(QObject* owner, std::uint32_t userHookMsg,
                               THookFunctions (*functions)())
    : QObject(owner), functions_(functions), userHookMsg_(userHookMsg) {
  window_ = std::make_unique<platform::MessageWindow>(
      [this](platform::UINT msg, platform::WPARAM wp, platform::LPARAM lp) {
        return WndProc(msg, wp, lp);
      });
}

THookComponent::~THookComponent() {
  try {
    const THookFunctions lib = functions_();
    if (lib.Stop) lib.Stop();
  } catch (...) {
    // The window goes regardless.
  }
  window_.reset();
}

bool THookComponent::Start() {
  if (enabled_) return false;
  const THookFunctions lib = functions_();
  if (!lib.Start || !lib.Start(WindowHandle(), userHookMsg_, disable_)) {
    unreadable_ = lib.DevicesUnreadable && lib.DevicesUnreadable();
    return false;
  }
  unreadable_ = false;
  enabled_ = true;
  return true;
}

THookWay THookComponent::InputWay() const {
  if (!enabled_) return THookWay::Nothing;
  const THookFunctions lib = functions_();
  const int way = lib.InputWay ? lib.InputWay() : 0;
  return way >= 0 && way <= static_cast<int>(THookWay::InputDevices) ? static_cast<THookWay>(way)
                                                                     : THookWay::Nothing;
}

bool THookComponent::Stop() {
  if (!enabled_) return false;
  const THookFunctions lib = functions_();
  if (!lib.Stop || !lib.Stop()) return false;
  enabled_ = false;
  return true;
}

platform::LRESULT THookComponent::WndProc(platform::UINT msg, platform::WPARAM wParam,
                                          platform::LPARAM lParam) {
  if (msg == userHookMsg_) {
    platform::Guard([&] { HandleHookMsg(wParam, lParam); });
    return 0;
  }
  return platform::DefWindowProc(WindowHandle(), msg, wParam, lParam);
}
