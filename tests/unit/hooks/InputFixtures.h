#pragma once

// Fixtures shared by the hook libraries' tests: a key input and a mouse input
// that record what they post.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "InputEvent.h"
#include "KeyInput.h"
#include "MouseEncoder.h"
#include "MouseInput.h"
#include "Session.h"
#include "platform/keyboard/WinKeys.h"

namespace hooktest {

using namespace talvenor_hooks;
using platform::keys::PositionOfKeycode;

constexpr std::uint64_t kMs = 1000;

// A folder of compiled settings schemas holding the touchpad schema with a
// tap-to-click key of the given type ("b" for the desktop's own).
inline std::string SchemaFolder(const std::string& root, const char* keyType) {
  const std::string dir = root + "/" + keyType;
  mkdir(dir.c_str(), 0700);
  std::ofstream(dir + "/touchpad.gschema.xml")
      << "<schemalist><schema id='org.gnome.desktop.peripherals.touchpad' "
         "path='/org/gnome/desktop/peripherals/touchpad/'>"
      << "<key name='tap-to-click' type='" << keyType << "'><default>"
      << (keyType[0] == 'b' ? "false" : "'no'") << "</default></key></schema></schemalist>";
  const std::string compile = "glib-compile-schemas " + dir;
  EXPECT_EQ(std::system(compile.c_str()), 0) << compile << " (package libglib2.0-bin)";
  return dir;
}

struct Posted {
  std::uint32_t w;
  std::uint32_t l;
  bool operator==(const Posted& o) const { return w == o.w && l == o.l; }
};
inline std::ostream& operator<<(std::ostream& os, const Posted& p) {
  return os << "{" << p.w << ", 0x" << std::hex << p.l << std::dec << "}";
}

struct KeyFixture {
  std::vector<Posted> posted;
  KeyInput input{[](void* self, std::uintptr_t vk, std::intptr_t data) {
                   static_cast<KeyFixture*>(self)->posted.push_back(
                       {static_cast<std::uint32_t>(vk), static_cast<std::uint32_t>(data)});
                 },
                 this};
  KeyFixture() {
    // A US layout: letters from their positions.
    std::uint32_t syms[256] = {};
    for (unsigned k = 0; k < 256; ++k) {
      const unsigned vk = PositionOfKeycode(k).vk;
      if (vk >= 'A' && vk <= 'Z') syms[k] = vk - 'A' + 'a';
    }
    input.SetLayout(syms, KeyInput::DefaultRepeats());
    input.SetRepeat(600, 25);
  }
  void Key(std::uint32_t code, bool pressed, std::uint64_t us) {
    InputEvent e;
    e.kind = InputEvent::Key;
    e.code = code;
    e.pressed = pressed;
    e.timeUs = us;
    input.OnInput(e);
  }
};

struct MouseFixture {
  MouseData data;
  struct Message {
    std::uint32_t msg;
    std::int32_t x, y;
    bool operator==(const Message& o) const { return msg == o.msg && x == o.x && y == o.y; }
  };
  std::vector<Message> posted;
  MouseEncoder encoder{data,
                       [](void* self, std::uint32_t msg) {
                         auto* f = static_cast<MouseFixture*>(self);
                         std::int32_t block[5];
                         f->data.CopyTo(block);
                         f->posted.push_back({msg, block[0], block[1]});
                       },
                       this};
  MouseInput input{encoder};

  explicit MouseFixture(std::vector<ScreenRect> screens = {{0, 0, 1000, 800}}) {
    SessionFacts facts;
    facts.screens = std::move(screens);
    input.Configure(facts);
  }
  void Send(InputEvent e) { input.OnInput(e); }
  void Move(double dx, double dy) {
    InputEvent e;
    e.kind = InputEvent::Motion;
    e.dx = dx;
    e.dy = dy;
    Send(e);
    input.AfterBatch(false);
  }
  void Button(std::uint32_t code, bool pressed) {
    InputEvent e;
    e.kind = InputEvent::Button;
    e.code = code;
    e.pressed = pressed;
    Send(e);
  }
  void Scroll(double dx, double dy) {
    InputEvent e;
    e.kind = InputEvent::Scroll;
    e.dx = dx;
    e.dy = dy;
    Send(e);
  }
};
inline std::ostream& operator<<(std::ostream& os, const MouseFixture::Message& m) {
  return os << "{" << m.msg << " at " << m.x << "," << m.y << "}";
}

}  // namespace hooktest
