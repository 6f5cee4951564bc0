// dbtheld.h - lookups in a tagged database's image as it is held, for a
// module above that decides itself when a handle refreshes (the catalogue
// checks its handles once per burst of fetches, see nls/nls.cpp). Private
// to the library: not part of its interface.
//
//   if (refresh is due) DbTUpDate(h);            // the one status query
//   DbTGetRecordVHeld(h, key, klen, &place, n);  // no query of its own
//
// DbFileWrites tells such a module when this process itself has replaced a
// database file, so that a change made through any handle of the process is
// seen at once.
#ifndef VELKO_DB_DBTHELD_H
#define VELKO_DB_DBTHELD_H

#include <cstddef>

#include "db/dbt.h"

namespace velko_db {

// As DbmTGetRecordV for key, of klen bytes with its zero byte, without the
// refresh that DbmTGetRecordV starts with.
int DbTGetRecordVHeld(DbTHandle* h, const char* key, size_t klen, char** place, int size);

// The number of database files this process has replaced so far (every
// write of either format); it changes with each one.
unsigned long DbFileWrites();

}  // namespace velko_db

#endif
