// The current database for the scope of a test, the one before restored at
// its end.
#pragma once

#include <cstdint>

#include "Ob_db/Db/DBcontext.h"

namespace support {

struct CurrentDb {
  int16_t saved;
  explicit CurrentDb(int16_t db) : saved(DBsetCurrentDatabase(db)) {}
  ~CurrentDb() { DBsetCurrentDatabase(saved); }
  CurrentDb(const CurrentDb &) = delete;
  CurrentDb &operator=(const CurrentDb &) = delete;
};

}  // namespace support
