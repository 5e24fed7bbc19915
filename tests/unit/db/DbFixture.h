#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "platform/db/DataSet.h"

namespace dbtest {

// A fresh copy of the delivered database in a temporary program folder:
// <dir>/Data/eye.mdb.
class ProgramFolder {
 public:
  ProgramFolder() {
    EXPECT_TRUE(dir_.isValid());
    QDir(dir_.path()).mkpath(QStringLiteral("Data"));
  }
  QString Dir() const { return dir_.path(); }
  QString DbPath() const { return dir_.path() + QStringLiteral("/Data/eye.mdb"); }
  QString ConnectionString() const {
    return QStringLiteral("Provider=SQLite3;Persist Security Info=False;Data Source=") + DbPath() +
           QStringLiteral(";");
  }
  // Puts the delivered file in place (replacing what is there).
  void Deliver() const {
    RemoveDb();
    ASSERT_TRUE(QFile::copy(QStringLiteral(TALVENOR_DB_TEMPLATE), DbPath()));
    QFile(DbPath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
  void RemoveDb() const {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(DbPath() + QLatin1String(suffix));
  }

 private:
  QTemporaryDir dir_;
};

// Direct access to the file, beside the layer under test.
class RawDb {
 public:
  explicit RawDb(const QString& path) {
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  void Exec(const QString& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << " in " << sql.toStdString();
    sqlite3_free(err);
  }
  // Rows as "a|b|c" texts (NULL as "NULL").
  QStringList Rows(const QString& sql) {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      QStringList cells;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        cells << (t ? QString::fromUtf8(t) : QStringLiteral("NULL"));
      }
      out << cells.join(QLatin1Char('|'));
    }
    sqlite3_finalize(st);
    return out;
  }
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Every row of an open data set as "a|b|c", read with AsString.
inline QStringList Rows(platform::DataSet& ds) {
  QStringList out;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    QStringList cells;
    for (int i = 0; i < ds.FieldCount(); ++i) cells << ds.Fields(i).AsString();
    out << cells.join(QLatin1Char('|'));
  }
  return out;
}

inline QStringList Query(platform::Connection& c, const QString& sql) {
  platform::DataSet ds(&c);
  ds.SetCommandText(sql);
  ds.Open();
  return Rows(ds);
}

// The text of the error a call raises, or "" when it raises none.
template <typename Fn>
QString ErrorOf(Fn&& fn) {
  try {
    fn();
  } catch (const platform::Error& e) {
    return e.Text();
  }
  return QString();
}

// File modes bind only an ordinary user. A test run by root runs fn in a child
// process that has become the user nobody and owns dir (but for the files in
// rootsOwn); otherwise fn runs here.
inline constexpr uid_t kNobody = 65534;
inline void AsOrdinaryUser(const QString& dir, const std::function<void()>& fn,
                           const QStringList& rootsOwn = {}) {
  if (::geteuid() != 0) {
    fn();
    return;
  }
  auto chownAll = [&](uid_t uid) {
    ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), uid, uid), 0);
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (!rootsOwn.contains(path))
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, uid), 0);
    }
  };
  chownAll(kNobody);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      std::fprintf(stderr, "cannot become the user nobody\n");
      ::_exit(3);
    }
    fn();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  chownAll(0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the part run as the user nobody failed (see above)";
}

inline mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

inline void SetMode(const QString& path, mode_t mode) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

}  // namespace dbtest
