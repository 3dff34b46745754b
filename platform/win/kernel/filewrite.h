// Every file the program writes (an exported image, a printed page, the
// settings, a movie, a copy) is written through FileWrite, one way:
//
// - The name is opened as the kernel resolves it, never resolved here. A
//   symbolic link in a sticky folder that others may write, for the name or
//   one of its folders, is followed only when the user or the folder's owner
//   made it (the kernel's own rule for such folders, kept here even where the
//   host turns it off); any other link is refused, and so is a link that
//   appears under the name after that check.
// - Only a regular file or a character device (/dev/null) is written. A
//   FIFO, socket, folder or block device is refused before anything is
//   written, and a FIFO is opened without waiting for a reader, so no write
//   blocks or raises SIGPIPE. A device that would wait (a terminal nobody
//   reads) fails the write instead.
// - The content is written first to a temporary, so nothing reaches the name
//   before it is complete. It then replaces the old file by a rename only
//   where the rename keeps what the name stands for: the name is no link, the
//   file is the user's, has one link, no set-id bit and no extended
//   attribute but security labels, the folder takes the temporary and the
//   temporary takes the old file's group and mode. Else (another user's
//   file, a second name, a link, a set-id file, an access list or other
//   attribute, a folder the user may not write) the bytes are copied into
//   the old file in place, its owner, group, mode, attributes and other names
//   kept; the kernel clears a set-id bit on such a write by anyone but root.
// - The old file stays whole after any failure: a rename happens only after
//   every byte is on the disk; an in-place write starts only once the whole
//   content is in the temporary (a file size limit stops it there) and the
//   room for it is reserved (a full disk refuses it there). No temporary is
//   left behind.
// A refusal or failure sets errno and a reason for the user (LastWriteFailure).
#pragma once

#include <stddef.h>
#include <sys/stat.h>

#include <string>

namespace kernel {

// One write of one named file. Ownership: holds the descriptors and the
// temporary's name; an instance that is not committed removes its temporary.
class FileWrite {
 public:
  FileWrite() = default;
  FileWrite(const FileWrite &) = delete;
  FileWrite &operator=(const FileWrite &) = delete;
  ~FileWrite() { Abort(); }

  // What a name may stand for besides a regular file.
  enum class Kind { RegularOrDevice, RegularOnly };
  // Checks the name and makes the temporary; false with errno and the reason
  // set when the name is refused. newMode (less the umask) is a new file's.
  bool Open(const char *path, mode_t newMode = 0666, Kind kind = Kind::RegularOrDevice);
  // Where the content goes: a regular file, read-write, seekable. Owned here.
  int fd() const { return temp_; }
  // Writes every byte at the current offset; false with errno set.
  bool Write(const void *bytes, size_t size);
  // Puts the content under the name; written (optional) gets the final
  // file's status. False with errno and the reason set; the old file kept.
  bool Commit(struct stat *written = nullptr);
  // Drops the content; the old file as it was.
  void Abort();

 private:
  bool fail(int err, const char *why = nullptr);
  bool commitRename(struct stat *written);
  bool commitInPlace(struct stat *written);

  std::string path_, tempPath_;  // tempPath_ empty: the temporary has no name
  int temp_ = -1;                // the content
  int target_ = -1;              // the old file, for a write in place
  bool inPlace_ = false, existed_ = false, createAtCommit_ = false;
  mode_t newMode_ = 0666;
  struct stat old_ {};
};

// The whole content in one call, as FileWrite writes it: 0, or -1 with errno
// and the reason set.
int WriteWholeFile(const char *path, const void *bytes, size_t size, mode_t newMode = 0666,
                   struct stat *written = nullptr);
// The calling thread's last reason a write was refused or failed, for a box.
const char *LastWriteFailure();
// True when entry (a name in a folder) is a temporary of the file named
// fileName, as a writer that died may leave it.
bool IsTemporaryOf(const char *entry, const std::string &fileName);

}  // namespace kernel
