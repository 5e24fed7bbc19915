#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/core/MessageWindow.h"

// The two functions every hook library exports, as a component calls them. A
// field is nullptr when the library could not be loaded.
struct THookFunctions {
  bool (*Start)(std::uintptr_t window, std::uint32_t message, bool disable) = nullptr;
  bool (*Stop)() = nullptr;
  // Optional: true when the last start found no input device this user may read.
  bool (*DevicesUnreadable)() = nullptr;
  // Optional: the way the running hook counts (THookWay's numbers).
  int (*InputWay)() = nullptr;
};

// How a hook library counts, as it reports it.
enum class THookWay {
  Nothing = 0,       // nothing runs
  XRecord = 1,       // the X server's RECORD extension
  CountService = 2,  // the counting service (Wayland)
  InputDevices = 3,  // the input devices read directly (Wayland)
};

// A hook library's table of functions: the library beside the executable,
// loaded on first use (tried again while it is missing or incomplete), or a
// table put in its place.
template <class Table>
class THookLibrary {
 public:
  // resolve fills a table from the open library; false when a function is missing.
  using Resolver = bool (*)(void* library, Table& table);
  constexpr THookLibrary(const char* fileName, Resolver resolve)
      : fileName_(fileName), resolve_(resolve) {}

  const Table& Get() {
    if (replacement_) return *replacement_;
    if (!loaded_.Start) Load();
    return loaded_;
  }
  void Replace(const Table* table) { replacement_ = table; }
  // The functions every hook library has.
  THookFunctions Functions() {
    const Table& t = Get();
    return {t.Start, t.Stop, t.DevicesUnreadable, t.InputWay};
  }

 private:
  void Load();

  const char* fileName_;
  Resolver resolve_;
  const Table* replacement_ = nullptr;
  Table loaded_;
};

namespace hooklib {
// Opens the named library in the executable's folder; nullptr when it cannot.
void* Open(const char* fileName);
void* Symbol(void* library, const char* name);
void Close(void* library);
// Looks an exported function up into a table's field; false when it is missing.
template <class F>
bool Resolve(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(Symbol(library, name));
  return function != nullptr;
}
}  // namespace hooklib

template <class Table>
void THookLibrary<Table>::Load() {
  void* library = hooklib::Open(fileName_);
  if (!library) return;
  Table found;
  if (resolve_(library, found))
    loaded_ = found;  // never unloaded: its thread may outlive a component
  else
    hooklib::Close(library);
}

// What the key and the mouse hook components share: the hidden window the
// library posts UserHookMsg to, and Start and Stop of the library's hook.
// Freeing a component stops the library's hook, whatever the component's state.
class THookComponent : public QObject {
 public:
  ~THookComponent() override;

  platform::HWND WindowHandle() const { return window_->Handle(); }
  std::uint32_t UserHookMsg() const { return userHookMsg_; }
  void SetUserHookMsg(std::uint32_t value) { userHookMsg_ = value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool) {}  // read only

  // True only when this call started the library hook.
  bool Start();
  // True only when this call stopped it.
  bool Stop();
  // True while the last Start was refused because the desktop's input devices
  // cannot be read (a Wayland session without the permission).
  bool DevicesUnreadable() const { return unreadable_; }
  // The way the library counts while the hook runs; Nothing while it does not.
  THookWay InputWay() const;

 protected:
  // functions gives the library's Start and Stop at the moment of each call.
  THookComponent(QObject* owner, std::uint32_t userHookMsg, THookFunctions (*functions)());
  // Decodes one UserHookMsg into the component's event.
  virtual void HandleHookMsg(platform::WPARAM wParam, platform::LPARAM lParam) = 0;

  // The library's disable flag (DisableKeyboard, DisableMouse).
  bool disable_ = false;

 private:
  platform::LRESULT WndProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);

  THookFunctions (*functions_)();
  std::unique_ptr<platform::MessageWindow> window_;
  std::uint32_t userHookMsg_;
  bool enabled_ = false;
  bool unreadable_ = false;
};
