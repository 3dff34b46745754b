/*
 * Finds the folders of removable and optical media and the DICOMDIR file inside a folder. The
 * mount list comes from an installed enumerator or from parsing mountinfo, where each mounted
 * device is traced to its whole disk and that disk's attribute files decide whether it counts. The
 * folder search is one scan shared by the call that wants the path and the call that wants the
 * reason for its absence, so both judge by the same rules.
 */
#include "Sl/SLmedia.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr const char *kDicomDirName = "DICOMDIR";

std::function<std::vector<std::string>()> &enumerator() {
  static std::function<std::vector<std::string>()> e;
  return e;
}

// "\040" and the other octal escapes of mountinfo fields.
std::string unescape(const std::string &field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Three digits must follow the backslash, else it is copied as it stands. "\040" gives 0*64 +
    // 4*8 + 0 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() && std::isdigit((unsigned char)field[i + 1]) &&
        std::isdigit((unsigned char)field[i + 2]) && std::isdigit((unsigned char)field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      // The loop's own step passes the backslash, these three the digits.
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::string readLine(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The whole disk of a block device name: "sdb1" -> "sdb", "mmcblk0p1" ->
// "mmcblk0", "sr0" stays.
std::string diskOf(const std::string &dev, const char *sysBlock) {
  // Shortens the name from the end until a directory of that name exists under sysBlock. "sdb1"
  // fails, "sdb" is found; "mmcblk0p1" becomes "mmcblk0p", and the test for a "p" after a digit
  // then finds "mmcblk0".
  struct stat st;
  std::string name = dev;
  while (!name.empty()) {
    if (stat((std::string(sysBlock) + "/" + name).c_str(), &st) == 0) return name;
    name.pop_back();
    if (!name.empty() && name.back() == 'p' && name.size() > 1 &&
        std::isdigit((unsigned char)name[name.size() - 2])) {
      if (stat((std::string(sysBlock) + "/" + name.substr(0, name.size() - 1)).c_str(), &st) == 0)
        return name.substr(0, name.size() - 1);
    }
  }
  return std::string();
}

// The version suffix of an ISO 9660 name: ";" and digits.
bool isDicomDirName(const char *name) {
  // Takes "dicomdir", "DICOMDIR.", "DICOMDIR;1" and "DICOMDIR.;1", but not "DICOMDIR;" or
  // "DICOMDIR.TXT".
  const size_t n = std::strlen(kDicomDirName);
  if (strncasecmp(name, kDicomDirName, n) != 0) return false;
  const char *rest = name + n;
  if (*rest == '.') ++rest;
  if (!*rest) return true;
  if (*rest != ';' || !rest[1]) return false;
  for (++rest; *rest; ++rest)
    if (!std::isdigit((unsigned char)*rest)) return false;
  return true;
}

}  // namespace

void SLsetMediaEnumerator(std::function<std::vector<std::string>()> e) {
  enumerator() = std::move(e);
}

std::vector<std::string> SLlistMedia() {
  if (enumerator()) return enumerator()();
  return SLlistRemovableMounts("/proc/self/mountinfo", "/sys/block");
}

std::vector<std::string> SLlistRemovableMounts(const char *mountInfo, const char *sysBlock) {
  std::vector<std::string> out;
  std::ifstream in(mountInfo ? mountInfo : "");
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mountpoint options [optional...] - type source superoptions
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mountPoint, field;
    if (!(fields >> id >> parent >> numbers >> root >> mountPoint)) continue;
    std::string source;
    bool dash = false;
    // The number of optional fields varies, so the source is found by the lone "-" and not by its
    // position: the type follows it, then the source.
    while (fields >> field) {
      if (dash) {  // field is the file system type
        fields >> source;
        break;
      }
      if (field == "-") dash = true;
    }
    source = unescape(source);
    const std::string prefix = "/dev/";
    if (source.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string dev = source.substr(prefix.size());
    if (dev.compare(0, 2, "fd") == 0) continue;  // floppies never
    const std::string disk = diskOf(dev, sysBlock);
    if (disk.empty()) continue;
    const std::string base = std::string(sysBlock) + "/" + disk;
    // readLine gives an empty string for a file that cannot be opened, so a disk without these
    // attributes matches neither test.
    const bool optical = disk.compare(0, 2, "sr") == 0 || readLine(base + "/device/type") == "5";
    const bool removable = readLine(base + "/removable") == "1";
    if (optical || removable) out.push_back(unescape(mountPoint));
  }
  return out;
}

namespace {

// The readable DICOMDIR of a folder (the plain name wins, else the first in
// name order); *error why there is none: the first refusal met, else ENOENT.
std::string scanForDicomDir(const char *folder, int *error) {
  *error = ENOENT;
  if (!folder || !*folder) return std::string();
  DIR *dir = opendir(folder);
  if (!dir) {
    *error = errno;
    return std::string();
  }
  std::string found;
  std::string exact;
  int refused = 0;
  while (dirent *e = readdir(dir)) {
    if (!isDicomDirName(e->d_name)) continue;
    std::string path = std::string(folder);
    if (path.back() != '/') path += '/';
    path += e->d_name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) {
      // Noted only while nothing else was refused, so an unreadable file elsewhere in the folder
      // decides the error whichever entry is read first.
      if (!refused) refused = ENXIO;
      continue;
    }
    if (access(path.c_str(), R_OK) != 0) {
      refused = errno;
      continue;
    }
    if (std::strcmp(e->d_name, kDicomDirName) == 0) exact = path;
    // readdir promises no order, so the smallest path is kept. The comparison is by bytes:
    // "DICOMDIR;1" goes before "dicomdir".
    if (found.empty() || path < found) found = path;
  }
  closedir(dir);
  *error = !found.empty() ? 0 : refused ? refused : ENOENT;
  return exact.empty() ? found : exact;
}

}  // namespace

std::string SLfindDicomDir(const char *folder) {
  int error = 0;
  return scanForDicomDir(folder, &error);
}

// Runs the scan afresh, so the answer describes the folder as it is now, not as an earlier
// SLfindDicomDir saw it.
int SLdicomDirError(const char *folder) {
  int error = 0;
  scanForDicomDir(folder, &error);
  return error;
}
