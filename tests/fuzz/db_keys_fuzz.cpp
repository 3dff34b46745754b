// Key texts and date texts come from records that came from files: parsing
// them must stay within the record's columns whatever they hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Ob_db/Db/DBalloc.h"
#include "Ob_db/Db/DBkeys.h"
#include "base/BAnetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  const char *key = text.c_str();
  if (DBobject *r = DBparseObjectID(key)) {
    char *again = DBgetObjectFilename(r);
    std::free(again);
    DBformatObjectID(r);
    DBfreeObject(r);
  }
  for (int32_t type : {DB_MultDir, DB_FileBackup, DB_System, DB_Study})
    if (DBobject *r = DBparseKeyOfTable(key, type)) DBfreeObject(r);
  int d, m, y;
  DBparseDate(key, &d, &m, &y);
  DBcompareDates(key, "01-JAN-2000");
  char *host = nullptr, *remote = nullptr;
  int port;
  netparsePath(key, &host, &port, &remote);
  std::free(host);
  std::free(remote);
  char joined[64];
  netmakePath(key, "name", joined, sizeof joined);
  return 0;
}
