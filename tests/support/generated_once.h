// Test media that a generator makes once for every test process: a folder
// under /tmp named by a digest of what makes them; the first process makes
// them under a lock, later ones (and later runs) find them.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace testsupport {

// FNV-1a over bytes, continued from h.
constexpr uint64_t kDigestStart = 1469598103934665603ull;
inline uint64_t digestOf(const std::string &bytes, uint64_t h = kDigestStart) {
  for (char c : bytes) h = (h ^ uint64_t(uint8_t(c))) * 1099511628211ull;
  return h;
}

namespace detail {

// Removes a folder and everything in it, read-only parts included.
inline void removeTree(const std::string &folder) {
  const std::string quoted = "'" + folder + "'";
  const int ignored = std::system(("chmod -R u+w " + quoted + " 2>/dev/null; rm -rf " + quoted).c_str());
  (void)ignored;
}

}  // namespace detail

// The folder "/tmp/<prefix>_<uid>_<digest>", found when marker (a path in
// it) exists, else made: make(work) builds below the scratch folder work
// and returns the folder it made (empty when it failed), which is moved
// into place. Empty, with the reason in *why, when it could not be made.
inline std::string generatedOnce(const char *prefix, uint64_t digest, const std::string &marker,
                                 const std::function<std::string(const std::string &)> &make,
                                 std::string *why) {
  char name[160];
  snprintf(name, sizeof name, "/tmp/%s_%u_%016llx", prefix, unsigned(getuid()),
           (unsigned long long)digest);
  const std::string root = name;
  const int lock = open((root + ".lock").c_str(), O_CREAT | O_RDWR, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    *why = "cannot lock " + root + ".lock";
    if (lock >= 0) close(lock);
    return std::string();
  }
  bool ready = access((root + "/" + marker).c_str(), F_OK) == 0;
  if (!ready) {
    // A folder without its marker was left half made.
    const std::string work = root + ".work";
    detail::removeTree(work);
    detail::removeTree(root);
    const std::string made = make(work);
    ready = !made.empty() && rename(made.c_str(), root.c_str()) == 0;
    detail::removeTree(work);
    if (!ready) *why = std::string("the generator of ") + prefix + " failed";
  }
  flock(lock, LOCK_UN);
  close(lock);
  return ready ? root : std::string();
}

}  // namespace testsupport
