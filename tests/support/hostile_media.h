// The hostile media of tests/support/make_hostile_media.py (pydicom and
// dcmmkdir), made once and shared by every test process: they live in a
// folder under /tmp named by a digest of the generator; the first process
// makes them under a lock, later ones find them. Each medium is a folder
// holding a DICOMDIR, a readable image "I0" and the hostile file "I1". Tests
// must not change them.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "dicomdir/dcd_fixture.h"

namespace testsupport {

inline const char kHostileGenerator[] = QY_SOURCE_DIR "/tests/support/make_hostile_media.py";

struct HostileMedia {
  std::string root;    // empty when the media could not be made
  std::string reason;  // why not, for GTEST_SKIP
  std::string operator/(const std::string &medium) const { return root + "/" + medium; }
};

namespace detail {

inline HostileMedia makeHostileMedia() {
  HostileMedia media;
  if (!dcdtest::haveTool("dcmmkdir")) {
    media.reason = "dcmtk (dcmmkdir) is not installed";
    return media;
  }
  if (!dcdtest::havePydicom()) {
    media.reason = "/usr/bin/python3 with pydicom is not installed";
    return media;
  }
  uint64_t h = 1469598103934665603ull;
  for (char c : dcdtest::readAll(kHostileGenerator))
    h = (h ^ uint64_t(uint8_t(c))) * 1099511628211ull;
  char name[96];
  snprintf(name, sizeof name, "/tmp/qy_hostile_media_%u_%016llx", unsigned(getuid()),
           (unsigned long long)h);
  const std::string root = name;
  const int lock = open((root + ".lock").c_str(), O_CREAT | O_RDWR, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    media.reason = "cannot lock " + root + ".lock";
    if (lock >= 0) close(lock);
    return media;
  }
  if (!dcdtest::exists(root + "/notdir/DICOMDIR")) {
    const std::string work = root + ".work";
    dcdtest::run("rm -rf '" + work + "'");
    int rc = -1;
    dcdtest::run("/usr/bin/python3 '" + std::string(kHostileGenerator) + "' '" + work + "' 2>&1",
                 &rc);
    if (rc != 0 || rename(work.c_str(), root.c_str()) != 0)
      media.reason = "the hostile media generator failed";
  }
  flock(lock, LOCK_UN);
  close(lock);
  if (media.reason.empty()) media.root = root;
  return media;
}

}  // namespace detail

// The media, made on the first call of any process (or found).
inline const HostileMedia &hostileMedia() {
  static const HostileMedia media = detail::makeHostileMedia();
  return media;
}

}  // namespace testsupport
