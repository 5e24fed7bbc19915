#include "monitor/CPMouseHook.h"

TCPMouseHook* MouseHook = nullptr;

namespace {

THookLibrary<TMouseHookLibrary> g_library("libmousehook.so", [](void* lib, TMouseHookLibrary& t) {
  hooklib::Resolve(lib, "MouseHook_DevicesUnreadable", t.DevicesUnreadable);
  hooklib::Resolve(lib, "MouseHook_InputWay", t.InputWay);
  return hooklib::Resolve(lib, "MouseHook_Start", t.Start) &&
         hooklib::Resolve(lib, "MouseHook_Stop", t.Stop) &&
         hooklib::Resolve(lib, "MouseHook_GetData", t.GetData);
});

}  // namespace

const TMouseHookLibrary& MouseHookLibrary() {
  return g_library.Get();
}

void SetMouseHookLibrary(const TMouseHookLibrary* library) {
  g_library.Replace(library);
}

TCPMouseHook::TCPMouseHook(QObject* AOwner)
    : THookComponent(AOwner, 1224, [] { return g_library.Functions(); }) {}

TCPMouseHook::~TCPMouseHook() {
  if (MouseHook == this) MouseHook = nullptr;
}

void TCPMouseHook::HandleHookMsg(platform::WPARAM wParam, platform::LPARAM) {
  const TMouseHookLibrary& lib = MouseHookLibrary();
  // Without a library nothing posts the message but a stranger: no block to read.
  const std::int32_t* block = lib.GetData ? lib.GetData() : nullptr;
  if (!block) return;
  TMouseStates states;
  states.X = block[0];
  states.Y = block[1];
  states.Wnd = static_cast<std::uint32_t>(block[2]);
  states.HitTestCode = static_cast<std::uint32_t>(block[3]);
  states.ExtraInfo = static_cast<std::uint32_t>(block[4]);
  states.MouseMsg = static_cast<std::uint32_t>(wParam);
  if (OnMouse) OnMouse(this, states);
}
