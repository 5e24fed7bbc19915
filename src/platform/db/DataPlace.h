#pragma once

#include <QString>
#include <functional>

namespace platform {

// Where the database lives. A program folder its user may write (the build
// folder, an unpacked portable copy) keeps Data/eye.mdb beside the executable.
// An installed copy (a folder the user may not write, or one under /usr) keeps
// each user's database in the user's data folder, made at the user's first start
// as a copy of the database delivered beside the executable. A database that is
// already there is never replaced, and nothing is written beside an installed
// program.
struct DataPlaceFacts {
  QString exeDir;       // the folder of the executable
  QString xdgDataHome;  // $XDG_DATA_HOME as set; ignored unless absolute
  QString home;         // the user's home folder
  // May this user create and change files in the folder?
  std::function<bool(const QString& folder)> writable;
};

struct DataPlace {
  QString folder;        // holds Data/eye.mdb; empty when no folder can be named
  bool perUser = false;  // a folder of the user's, not the program's
  QString note;          // why the user's copy could not be made; empty when fine
};

// The facts of this process: its environment, its home from the environment or
// the user database, and access(2) for writing.
DataPlaceFacts CurrentDataPlaceFacts(const QString& exeDir);

// Chooses the folder and, for a per-user one, makes the user's copy of the
// delivered database when the user has none.
DataPlace PrepareDataPlace(const DataPlaceFacts& facts);

// True when the file starts with SQLite's header.
bool IsSqliteFile(const QString& path);

}  // namespace platform
