// Opening the file of a record beneath its medium's folder.
#include "imagefile/IFmediumFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Ob_db/Db/BAsourceStream.h"
#include "base/BAnetFile.h"
#include "dicom/DCDbeneath.h"
#include "platform/win/kernel/regularfile.h"

// A medium's folder: its path as listed and the descriptor opened when it
// was listed, closed when the last open that uses it is done.
struct IFmediumFolder {
  std::string path;
  int fd = -1;
  IFmediumFolder(const char *folder, int folderFd)
      : path(folder), fd(folderFd >= 0 ? fcntl(folderFd, F_DUPFD_CLOEXEC, 0) : -1) {}
  ~IFmediumFolder() {
    if (fd >= 0) close(fd);
  }
  IFmediumFolder(const IFmediumFolder &) = delete;
  IFmediumFolder &operator=(const IFmediumFolder &) = delete;
};

namespace {

// Sources are opened and read on several threads (the viewer's readers).
std::mutex gMediaLock;
std::map<int16_t, std::shared_ptr<const IFmediumFolder>> &media() {
  static auto *m = new std::map<int16_t, std::shared_ptr<const IFmediumFolder>>;
  return *m;
}

int failWith(int err) {
  errno = err;
  return -1;
}

}  // namespace

void IFsetMediumFolder(int16_t source, const char *folder, int folderFd) {
  auto made =
      folder && *folder ? std::make_shared<const IFmediumFolder>(folder, folderFd) : nullptr;
  std::lock_guard<std::mutex> g(gMediaLock);
  if (made)
    media()[source] = std::move(made);
  else
    media().erase(source);
}

IFmediumRef IFmediumOf(const DBobject *record) {
  if (!record) return nullptr;
  std::lock_guard<std::mutex> g(gMediaLock);
  const auto it = media().find(record->sourceId);
  return it == media().end() ? nullptr : it->second;
}

bool IFopensBeneathMedium(const DBobject *record) { return IFmediumOf(record) != nullptr; }

int IFopenRecordFile(const DBobject *record, const char *path, struct stat *opened) {
  return IFopenMediumFile(IFmediumOf(record), path, opened);
}

int IFopenMediumFile(const IFmediumRef &medium, const char *path, struct stat *opened) {
  if (!path) return failWith(EINVAL);
  // Non-blocking: a FIFO put in the file's place never stops the open.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (medium)
    return DCDkeepRegular(
        medium->fd >= 0 ? DCDopenPathBeneathFolder(medium->fd, medium->path.c_str(), path, kFlags)
                        : DCDopenPathBeneath(medium->path.c_str(), path, kFlags),
        kFlags, opened);
  const int fd = kernel::OpenRegularFile(path, nullptr, opened);
  return fd >= 0 ? fd : failWith(errno ? errno : ENOENT);
}

bool IFstatRecordName(const DBobject *record, const char *path, struct stat *status) {
  if (!path || !status) {
    errno = EINVAL;
    return false;
  }
  // Beneath the descriptor the medium's files open in: fewer parts to walk
  // than from the root, and the folder the reader sees.
  const IFmediumRef medium = IFmediumOf(record);
  const char *below =
      medium && medium->fd >= 0 ? DCDpathBelow(medium->path.c_str(), path) : nullptr;
  return below ? fstatat(medium->fd, below, status, AT_SYMLINK_NOFOLLOW) == 0
               : lstat(path, status) == 0;
}

BAstream *IFopenRecordStream(DBobject *record, const char *path) {
  const IFmediumRef medium = IFmediumOf(record);
  if (!medium) return BAstreamOpenSourceFile(record, path, "rb");
  struct stat opened;
  const int fd = IFopenMediumFile(medium, path, &opened);
  NETFILE *file = fd >= 0 ? netfdopenStated(fd, &opened) : nullptr;
  BAstream *s = file ? BAstreamFromNetFile(file) : nullptr;
  if (file && !s) netfclose(file);
  return s;
}
