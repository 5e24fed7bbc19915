// Who may be a client and who receives a seat's input, over made-up login
// facts: the user in front of the seat, and no one else.
#include <gtest/gtest.h>

#include <string>

#include "FakeLogin.h"
#include "LoginFacts.h"

using namespace talvenor_count;

namespace {

constexpr uid_t kAlice = 1000, kBob = 1001, kGdm = 115;

// A seat with the greeter, Alice's Wayland session, Bob's X11 session, Alice's
// ssh login, and processes in and around them.
struct Seat {
  FakeLogin facts;
  Seat() {
    facts.SetSession({"c1", kGdm, "seat0", "wayland", "greeter", false});
    facts.SetSession({"2", kAlice, "seat0", "wayland", "user", false});
    facts.SetSession({"3", kBob, "seat0", "x11", "user", false});
    facts.SetSession({"4", kAlice, "", "tty", "user", false});
    facts.SetSession({"5", kAlice, "seat0", "wayland", "lock-screen", false});
    facts.PutInSession(200, "2");            // Alice's program, started inside her session
    facts.PutInSession(300, "3");            // Bob's
    facts.PutInSession(400, "4");            // in Alice's ssh login
    facts.PutInSession(100, "c1");           // the greeter's
    facts.PutUnderUserManager(210, kAlice);  // started by Alice's service manager
    facts.PutUnderUserManager(310, kBob);
  }
};

TEST(LoginRule, WhoMayConnect) {
  struct Case {
    const char* name;
    uid_t uid;
    pid_t pid;
    bool admitted;
    std::string session;  // when admitted
  };
  const Case cases[] = {
      {"in a graphical session of its own", kAlice, 200, true, "2"},
      {"under the user's service manager", kAlice, 210, true, ""},
      {"in an ssh login", kAlice, 400, false, ""},
      {"outside any session or manager", kAlice, 999, false, ""},
      {"another user's process in Alice's session", kBob, 200, false, ""},
      {"another user under Alice's manager", kBob, 210, false, ""},
      {"the greeter", kGdm, 100, false, ""},
  };
  Seat seat;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer;
    std::string why;
    EXPECT_EQ(Admit(seat.facts, c.uid, c.pid, peer, why), c.admitted);
    if (c.admitted) {
      EXPECT_EQ(peer.uid, c.uid);
      EXPECT_EQ(peer.session, c.session);
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
  // A user manager's program while its user has no graphical session at all.
  FakeLogin bare;
  bare.SetSession({"9", kAlice, "", "tty", "user", false});
  bare.PutUnderUserManager(210, kAlice);
  Peer peer;
  std::string why;
  EXPECT_FALSE(Admit(bare, kAlice, 210, peer, why));
  EXPECT_NE(why.find("graphical"), std::string::npos) << why;
}

TEST(LoginRule, WhoReceivesTheSeatsInput) {
  const Peer aliceInSession{kAlice, "2"};
  const Peer aliceManaged{kAlice, ""};
  const Peer bobInSession{kBob, "3"};
  const Peer bobManaged{kBob, ""};
  const Peer aliceOtherSession{kAlice, "7"};
  struct Case {
    const char* name;
    const char* active;  // the seat's active session, "" for none
    bool alice, aliceManaged, bob, bobManaged, aliceElsewhere;
  };
  const Case cases[] = {
      {"Alice's session active", "2", true, true, false, false, false},
      {"Bob's session active", "3", false, false, true, true, false},
      {"the greeter in front", "c1", false, false, false, false, false},
      {"Alice's lock screen", "5", false, false, false, false, false},
      {"no active session", "", false, false, false, false, false},
  };
  Seat seat;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seat.facts.SetActive("seat0", c.active);
    const Audience a = AudienceOf(seat.facts, "seat0");
    EXPECT_EQ(Receives(a, aliceInSession), c.alice);
    EXPECT_EQ(Receives(a, aliceManaged), c.aliceManaged);
    EXPECT_EQ(Receives(a, bobInSession), c.bob);
    EXPECT_EQ(Receives(a, bobManaged), c.bobManaged);
    EXPECT_EQ(Receives(a, aliceOtherSession), c.aliceElsewhere);
  }
  // The seat names Alice's session but it is not active (being switched away).
  seat.facts.SetActive("seat0", "2");
  LoginSession s;
  ASSERT_TRUE(seat.facts.Session("2", s));
  s.active = false;
  seat.facts.SetSession(s);
  EXPECT_FALSE(AudienceOf(seat.facts, "seat0").any);
  // Another seat's active session says nothing about this one.
  EXPECT_FALSE(AudienceOf(seat.facts, "seat1").any);
}

}  // namespace
