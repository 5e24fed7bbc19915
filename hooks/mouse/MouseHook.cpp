// libmousehook.so: posts a message to a window for every pointer event on the
// desktop and keeps the data block of the latest one: recorded from the X
// server on an X11 session, from the counting service or the kernel's input
// devices on a Wayland session. Our headers come before Xlib's, whose macros
// (Status, None) would break them.
#include "HookHost.h"
#include "MouseEncoder.h"
#include "MouseInput.h"

// Xlib after ours.
#include <X11/Xlib.h>

#include <cstdint>

namespace {

using talvenor_hooks::DeviceEvent;
using talvenor_hooks::HookHost;
using talvenor_hooks::MouseData;
using talvenor_hooks::MouseEncoder;
using talvenor_hooks::MouseInput;
using talvenor_hooks::Recorder;
using talvenor_hooks::SessionFacts;

HookHost& Host();

MouseData g_data;

void PostMouse(void*, std::uint32_t msg) {
  Host().Post(msg, 0);
}

class MouseClient : public Recorder::Client {
 public:
  MouseEncoder encoder{g_data, PostMouse, nullptr};
  talvenor_hooks::GatherPolicy gather;

  void OnEvent(const DeviceEvent& e) override {
    // The window the event names: the child under the pointer, else the event
    // window, else the root.
    const std::uint32_t w = e.child ? e.child : (e.event ? e.event : e.root);
    if (e.type == MotionNotify) {
      gather.Move(e.time);
      encoder.Motion(e.rootX, e.rootY, w);
    } else if (e.type == ButtonPress || e.type == ButtonRelease)
      encoder.Button(e.detail, e.type == ButtonPress, e.rootX, e.rootY, w);
  }

  const char* ThreadName() const override { return "mousehook"; }

  int AfterBatch(bool gathered) override {
    encoder.EndBatch();
    return gather.AfterBatch(gathered);
  }
};

MouseClient g_client;
MouseEncoder g_inputEncoder{g_data, PostMouse, nullptr};
MouseInput g_input{g_inputEncoder};
talvenor_hooks::CountedPointer g_counted{g_input};

HookHost& Host() {
  static HookHost host({ButtonPress, MotionNotify, &g_client, nullptr, &g_input,
                        [](const SessionFacts& facts) { g_input.Configure(facts); }, &g_counted,
                        talvenor_count::WantPointer, [] { g_input.ForgetTouches(); }});
  return host;
}

}  // namespace

// Starts posting message to window for every pointer event, with the Windows
// mouse message as first parameter. With disable set the hook runs but posts
// nothing. A running hook takes the new window, message and flag. False with
// no display to record, neither the counting service nor an input device to
// read on a Wayland session, or when the program has no posting function.
extern "C" __attribute__((visibility("default"))) bool MouseHook_Start(std::uintptr_t window,
                                                                       std::uint32_t message,
                                                                       bool disable) {
  return Host().Start(window, message, disable);
}

// Ends posting. Harmless when nothing runs; false then.
extern "C" __attribute__((visibility("default"))) bool MouseHook_Stop() {
  return Host().Stop();
}

// True when the last start was on a Wayland session and found neither the
// counting service nor an input device this user may read.
extern "C" __attribute__((visibility("default"))) bool MouseHook_DevicesUnreadable() {
  return Host().Unreadable();
}

// The way the pointer is counted, as KeyboardHook_InputWay.
extern "C" __attribute__((visibility("default"))) int MouseHook_InputWay() {
  return static_cast<int>(Host().Way());
}

// The five values of the latest pointer event, copied out under the block's
// lock into a buffer of the reader's, so the reading thread never writes what
// is being read. The program reads from its one user-interface thread.
extern "C" __attribute__((visibility("default"))) const std::int32_t* MouseHook_GetData() {
  static std::int32_t copy[5];
  g_data.CopyTo(copy);
  return copy;
}
