// Opening the file of a record beneath its medium's folder.
#include "imagefile/IFmediumFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "Ob_db/Db/BAsourceStream.h"
#include "base/BAnetFile.h"
#include "dicom/DCDbeneath.h"
#include "platform/win/kernel/regularfile.h"

namespace {

// Sources are opened and read on several threads (the viewer's readers).
std::mutex gMediaLock;
std::map<int16_t, std::string> &media() {
  static auto *m = new std::map<int16_t, std::string>;
  return *m;
}

bool mediumOf(const DBobject *record, std::string *folder) {
  if (!record) return false;
  std::lock_guard<std::mutex> g(gMediaLock);
  const auto it = media().find(record->sourceId);
  if (it == media().end()) return false;
  *folder = it->second;
  return true;
}

int failWith(int err) {
  errno = err;
  return -1;
}

// fd when it is a regular file, now read with blocking calls; else closed.
int regularOrClosed(int fd) {
  if (fd < 0) return -1;
  struct stat st;
  const bool stated = fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    const int why = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    close(fd);
    return failWith(why);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

void IFsetMediumFolder(int16_t source, const char *folder) {
  std::lock_guard<std::mutex> g(gMediaLock);
  if (folder && *folder)
    media()[source] = folder;
  else
    media().erase(source);
}

int IFopenRecordFile(const DBobject *record, const char *path) {
  if (!path) return failWith(EINVAL);
  std::string folder;
  // Non-blocking: a FIFO put in the file's place never stops the open.
  if (mediumOf(record, &folder))
    return regularOrClosed(
        DCDopenPathBeneath(folder.c_str(), path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  const int fd = kernel::OpenRegularFile(path);
  return fd >= 0 ? fd : failWith(errno ? errno : ENOENT);
}

BAstream *IFopenRecordStream(DBobject *record, const char *path) {
  std::string folder;
  if (!mediumOf(record, &folder)) return BAstreamOpenSourceFile(record, path, "rb");
  const int fd = IFopenRecordFile(record, path);
  NETFILE *file = fd >= 0 ? netfdopen(fd) : nullptr;
  BAstream *s = file ? BAstreamFromNetFile(file) : nullptr;
  if (file && !s) netfclose(file);
  return s;
}
