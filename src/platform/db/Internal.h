#pragma once

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace platform::db {

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// True when what follows a prepared statement holds no further statement: only
// blanks, semicolons and comments.
inline bool NothingFollows(const char* tail) {
  if (!tail) return true;
  const char* p = tail;
  while (*p) {
    if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ';') {
      ++p;
    } else if (p[0] == '-' && p[1] == '-') {
      while (*p && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      p += 2;
      while (*p && !(p[0] == '*' && p[1] == '/')) ++p;
      if (*p) p += 2;
    } else {
      return false;
    }
  }
  return true;
}

// Text of a floating-point number as the data layer shows it everywhere (field
// text, the statement language's conversions): a whole number without a decimal
// point, others with up to 15 significant digits, no leading blank.
inline std::string NumberText(double d) {
  char buf[40];
  if (d == 0) return "0";  // also -0
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", d);
  else
    std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

}  // namespace platform::db
