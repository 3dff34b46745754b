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
#include "support/files.h"
#include "support/generated_once.h"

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
  media.root = generatedOnce(
      "qy_hostile_media", digestOf(support::readFile(kHostileGenerator)), "notdir/DICOMDIR",
      [](const std::string &work) {
        int rc = -1;
        dcdtest::run(
            "/usr/bin/python3 '" + std::string(kHostileGenerator) + "' '" + work + "' 2>&1", &rc);
        return rc == 0 ? work : std::string();
      },
      &media.reason);
  return media;
}

}  // namespace detail

// The media, made on the first call of any process (or found).
inline const HostileMedia &hostileMedia() {
  static const HostileMedia media = detail::makeHostileMedia();
  return media;
}

}  // namespace testsupport
