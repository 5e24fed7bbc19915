// Where the database lives: beside a program its user may write, else in the
// user's data folder, made once from the delivered database.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "platform/db/DataPlace.h"

using platform::DataPlaceFacts;
using platform::PrepareDataPlace;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// A program folder with the delivered database, a home and an XDG data folder.
struct Tree {
  QTemporaryDir root;
  QString prog = root.path() + QStringLiteral("/prog");
  QString home = root.path() + QStringLiteral("/home");
  QString xdg = root.path() + QStringLiteral("/xdg");
  QByteArray delivered;
  Tree() {
    QDir().mkpath(home);
    QDir().mkpath(prog + QStringLiteral("/Data"));
    QFile::copy(QStringLiteral(TALVENOR_DB_TEMPLATE), prog + QStringLiteral("/Data/eye.mdb"));
    delivered = ReadAll(prog + QStringLiteral("/Data/eye.mdb"));
  }
};

}  // namespace

TEST(DataPlace, ChoosesTheFolderAndMakesTheUsersCopyOnce) {
  const QByteArray userData = "a database of an earlier run";
  struct Case {
    const char* name;
    bool progWritable;
    // Sets up the tree and the facts beyond the defaults (XDG_DATA_HOME = xdg).
    std::function<void(Tree&, DataPlaceFacts&)> arrange;
    // The expected folder, from the tree.
    std::function<QString(const Tree&)> folder;
    // What the database in that folder holds afterwards: the delivered copy,
    // what was there before, or nothing.
    enum { Delivered, Untouched, Missing } db;
    bool noted;
  } cases[] = {
      {"writable program folder", true, [](Tree&, DataPlaceFacts&) {},
       [](const Tree& t) { return t.prog; }, Case::Delivered, false},
      {"read-only program folder", false, [](Tree&, DataPlaceFacts&) {},
       [](const Tree& t) { return t.xdg + QStringLiteral("/talvenor"); }, Case::Delivered, false},
      {"program under /usr even when writable (root)", true,
       [](Tree& t, DataPlaceFacts& f) {
         f.exeDir = QStringLiteral("/usr/lib/talvenor-none");
         // the delivered file is missing there: nothing to copy
         Q_UNUSED(t);
       },
       [](const Tree& t) { return t.xdg + QStringLiteral("/talvenor"); }, Case::Missing, true},
      {"missing XDG_DATA_HOME", false, [](Tree&, DataPlaceFacts& f) { f.xdgDataHome.clear(); },
       [](const Tree& t) { return t.home + QStringLiteral("/.local/share/talvenor"); },
       Case::Delivered, false},
      {"relative XDG_DATA_HOME is ignored", false,
       [](Tree&, DataPlaceFacts& f) { f.xdgDataHome = QStringLiteral("rel/data"); },
       [](const Tree& t) { return t.home + QStringLiteral("/.local/share/talvenor"); },
       Case::Delivered, false},
      {"unwritable home (a file in the way)", false,
       [](Tree& t, DataPlaceFacts& f) {
         f.xdgDataHome.clear();
         Write(t.home + QStringLiteral("/.local"), "not a folder");
       },
       [](const Tree& t) { return t.home + QStringLiteral("/.local/share/talvenor"); },
       Case::Missing, true},
      {"no home at all", false,
       [](Tree&, DataPlaceFacts& f) {
         f.xdgDataHome.clear();
         f.home.clear();
       },
       [](const Tree&) { return QString(); }, Case::Missing, true},
      {"existing per-user database is kept", false,
       [userData](Tree& t, DataPlaceFacts&) {
         Write(t.xdg + QStringLiteral("/talvenor/Data/eye.mdb"), userData);
       },
       [](const Tree& t) { return t.xdg + QStringLiteral("/talvenor"); }, Case::Untouched, false},
      {"existing per-user file that is no database is kept too", false,
       [](Tree& t, DataPlaceFacts&) {
         Write(t.xdg + QStringLiteral("/talvenor/Data/eye.mdb"), "garbage");
       },
       [](const Tree& t) { return t.xdg + QStringLiteral("/talvenor"); }, Case::Untouched, false},
      {"delivered database missing", false,
       [](Tree& t, DataPlaceFacts&) { QFile::remove(t.prog + QStringLiteral("/Data/eye.mdb")); },
       [](const Tree& t) { return t.xdg + QStringLiteral("/talvenor"); }, Case::Missing, true},
      {"delivered file is no database", false,
       [](Tree& t, DataPlaceFacts&) { Write(t.prog + QStringLiteral("/Data/eye.mdb"), "junk"); },
       [](const Tree& t) { return t.xdg + QStringLiteral("/talvenor"); }, Case::Missing, true},
      {"per-user Data path is a file", false,
       [](Tree& t, DataPlaceFacts&) { Write(t.xdg + QStringLiteral("/talvenor/Data"), "a file"); },
       [](const Tree& t) { return t.xdg + QStringLiteral("/talvenor"); }, Case::Missing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    DataPlaceFacts facts;
    facts.exeDir = t.prog;
    facts.xdgDataHome = t.xdg;
    facts.home = t.home;
    const bool progWritable = c.progWritable;
    facts.writable = [progWritable](const QString&) { return progWritable; };
    c.arrange(t, facts);
    const QString dataPath = c.folder(t) + QStringLiteral("/Data/eye.mdb");
    const QByteArray before = ReadAll(dataPath);
    const QByteArray deliveredBefore = ReadAll(t.prog + QStringLiteral("/Data/eye.mdb"));

    const platform::DataPlace place = PrepareDataPlace(facts);
    EXPECT_EQ(place.folder, c.folder(t));
    EXPECT_EQ(place.perUser, !c.progWritable || facts.exeDir.startsWith(QLatin1String("/usr/")));
    EXPECT_EQ(!place.note.isEmpty(), c.noted) << place.note.toStdString();
    if (c.folder(t).isEmpty()) continue;
    switch (c.db) {
      case Case::Delivered:
        EXPECT_EQ(ReadAll(dataPath), t.delivered);
        break;
      case Case::Untouched:
        EXPECT_EQ(ReadAll(dataPath), before);
        break;
      case Case::Missing:
        EXPECT_FALSE(QFileInfo(dataPath).isFile());
        break;
    }
    // The delivered file is never changed, and no temporary file is left.
    EXPECT_EQ(ReadAll(t.prog + QStringLiteral("/Data/eye.mdb")), deliveredBefore);
    if (QFileInfo(c.folder(t) + QStringLiteral("/Data")).isDir())
      EXPECT_EQ(
          QDir(c.folder(t) + QStringLiteral("/Data"))
              .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
          QFileInfo(dataPath).isFile() ? QStringList{QStringLiteral("eye.mdb")} : QStringList{});

    // A later start changes nothing: the user's copy stays the user's.
    if (QFileInfo(dataPath).isFile() && place.perUser) {
      Write(dataPath, userData);
      EXPECT_EQ(PrepareDataPlace(facts).folder, place.folder);
      EXPECT_EQ(ReadAll(dataPath), userData);
    }
  }
}

TEST(DataPlace, RecognisesADatabaseByItsHeader) {
  QTemporaryDir dir;
  const QString db = dir.path() + QStringLiteral("/a");
  QFile::copy(QStringLiteral(TALVENOR_DB_TEMPLATE), db);
  EXPECT_TRUE(platform::IsSqliteFile(db));
  Write(dir.path() + QStringLiteral("/b"), "SQLite format 2");
  EXPECT_FALSE(platform::IsSqliteFile(dir.path() + QStringLiteral("/b")));
  EXPECT_FALSE(platform::IsSqliteFile(dir.path() + QStringLiteral("/none")));
  EXPECT_FALSE(platform::IsSqliteFile(dir.path()));
}

// A first start on a full disk: the note names the cause (a short write gave
// Qt's "Unknown error"). The data folder is a tiny file system of its own, filled up, in a mount
// namespace of a child process (so nothing is left mounted whatever happens).
TEST(DataPlace, FullDiskIsNamedAtTheFirstStart) {
  Tree t;
  const QString full = t.root.path() + QStringLiteral("/full");
  QDir().mkpath(full);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const bool root = ::geteuid() == 0;
    if (::unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=64k") != 0)
      ::_exit(77);  // no mount namespace here
    {
      QFile fill(full + QStringLiteral("/filler"));
      fill.open(QIODevice::WriteOnly);
      const QByteArray block(4096, 'x');
      while (fill.write(block) == block.size() && fill.flush()) {
      }
    }
    // Room for half the database: the copy starts, then runs out of space.
    const QString filler = full + QStringLiteral("/filler");
    if (::truncate(QFile::encodeName(filler).constData(), QFileInfo(filler).size() - 8192) != 0)
      ::_exit(2);
    DataPlaceFacts facts;
    facts.exeDir = t.prog;
    facts.xdgDataHome = full;
    facts.home = t.home;
    facts.writable = [](const QString&) { return false; };
    const platform::DataPlace place = PrepareDataPlace(facts);
    EXPECT_TRUE(place.note.contains(QLatin1String("No space left on device")))
        << place.note.toStdString();
    EXPECT_FALSE(QFileInfo::exists(full + QStringLiteral("/talvenor/Data/eye.mdb")));
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace for a small file system";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the failure above";
}
