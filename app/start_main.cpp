// The program's first stage: a start beside a running instance hands its
// path over from here and ends, without loading the workstation (its
// display, drawing and font libraries take longer to load than the whole
// hand-over); any other start goes on as the workstation, the program of
// that name beside this one, with the same arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/QyHandOver.h"
#include "base/BAtraceTimes.h"

namespace {
constexpr int kStartFailed = 1;
constexpr char kWorkstation[] = "qyvu-workstation";
constexpr char kSelf[] = "/proc/self/exe";
}  // namespace

int main(int argc, char **argv) {
  BAtraceTimesStart();
  if (QyHandOverFirst(std::vector<std::string>(argv + 1, argv + argc))) return 0;
  std::string folder(4096, '\0');
  const ssize_t n = readlink(kSelf, folder.data(), folder.size());
  folder.resize(n > 0 && static_cast<size_t>(n) < folder.size() ? static_cast<size_t>(n) : 0);
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
  const std::string workstation = folder + "/" + kWorkstation;
  execv(workstation.c_str(), argv);
  std::fprintf(stderr, "qyvu: %s cannot be started: %s\n", workstation.c_str(),
               std::strerror(errno));
  return kStartFailed;
}
