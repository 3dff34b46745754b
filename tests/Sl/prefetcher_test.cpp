// The read-ahead thread: what waits is bounded, and a stop lets go of what
// waits, the medium's folder with it, and joins the thread.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Sl/SLprefetcher.h"
#include "dicomdir/dcd_fixture.h"
#include "support/files.h"

namespace prefetchtest {
namespace {

constexpr int16_t kSource = 7711;
constexpr off_t kHead = 4096;

std::vector<SLprefetcher::File> filesOf(const IFmediumRef &medium, int count) {
  std::vector<SLprefetcher::File> out;
  for (int i = 0; i < count; ++i)
    out.push_back({medium, "no/such/file" + std::to_string(i), kHead});
  return out;
}

// A record of the source, to find its medium as the list's records do.
IFmediumRef mediumOfSource(int16_t source) {
  DBobject record{};
  record.sourceId = source;
  return IFmediumOf(&record);
}

TEST(Prefetcher, WhatWaitsIsBoundedAndAStopLetsGoOfIt) {
  dcdtest::TempDir tmp;
  IFsetMediumFolder(kSource, tmp.path.c_str(), -1);
  IFmediumRef medium = mediumOfSource(kSource);
  ASSERT_NE(medium, nullptr);
  IFsetMediumFolder(kSource, nullptr, -1);
  {
    SLprefetcher prefetcher;
    // Far more than a read asks at once: the oldest go.
    prefetcher.Add(filesOf(medium, 8 * int(SLprefetcher::kMostWaiting)));
    EXPECT_LE(prefetcher.Waiting(), SLprefetcher::kMostWaiting);
    prefetcher.Stop();
    EXPECT_EQ(prefetcher.Waiting(), 0u);
    EXPECT_EQ(medium.use_count(), 1);  // nothing of the medium is held
    // Started again after a stop, and stopped again by its end.
    prefetcher.Add(filesOf(medium, 3));
  }
  EXPECT_EQ(medium.use_count(), 1);
}

// Adds and stops from the owner's thread while the prefetcher's runs (a
// thread sanitizer's build tells a race).
TEST(Prefetcher, AddsAndStopsWhileItRuns) {
  dcdtest::TempDir tmp;
  const std::string file = tmp.path + "/f";
  ASSERT_TRUE(support::writeFile(file, std::string(kHead, 'x')));
  SLprefetcher prefetcher;
  for (int round = 0; round < 50; ++round) {
    std::vector<SLprefetcher::File> files;
    for (int i = 0; i < 20; ++i) files.push_back({nullptr, file, kHead});
    prefetcher.Add(std::move(files));
    if (round % 7 == 0) prefetcher.Stop();
  }
  prefetcher.Stop();
  EXPECT_EQ(prefetcher.Waiting(), 0u);
}

// A user at the bound of their processes: no thread starts, and the read
// goes on without its read-ahead, never ended by it.
TEST(Prefetcher, NoThreadToBeHadLetsTheFilesGo) {
  // How the child ends.
  enum : int {
    kLetGo = 0,
    kKept = 1,
    kThrown = 2,
    kBoundIgnored = 125,
    kNoBound = 126,
    kNoUser = 127
  };
  constexpr uid_t kNobody = 65534;
  dcdtest::TempDir tmp;
  const std::string file = tmp.path + "/f";
  ASSERT_TRUE(support::writeFile(file, std::string(kHead, 'x')));
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Root is never held to the bound: the child is an ordinary user first.
    const passwd *nobody = getpwnam("nobody");
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(nobody ? nobody->pw_gid : kNobody) != 0 ||
         setuid(nobody ? nobody->pw_uid : kNobody) != 0))
      _exit(kNoUser);
    const struct rlimit none = {0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(kNoBound);
    try {
      std::thread([] {}).join();
      _exit(kBoundIgnored);  // nothing would be shown here
    } catch (const std::system_error &) {
    }
    SLprefetcher prefetcher;
    try {
      prefetcher.Add({{nullptr, file, kHead}});
    } catch (...) {
      _exit(kThrown);  // what the read would have ended with
    }
    _exit(prefetcher.Waiting() == 0 ? kLetGo : kKept);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kLetGo);
}

}  // namespace
}  // namespace prefetchtest
