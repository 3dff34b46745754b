/*
 * Tells addresses from paths and turns file addresses and relative names into paths. ShellExecuteA
 * asks urlScheme first, then passes a file address to fileUrlPath and a name without a scheme to
 * absolutePath. These three report failure as an empty string, which the caller must test for.
 * wildcardMatch stands apart and only compares text.
 */
#include "platform/win/shell/shellpath.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace shell {

namespace {

constexpr char kFilePrefix[] = "file://";
constexpr char kLocalHost[] = "localhost";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string urlScheme(const char *text) {
  if (!text || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::string();
  size_t i = 1;
  while (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' ||
         text[i] == '.')
    ++i;
  if (text[i] != ':' || i < 2) return std::string();
  std::string s(text, i);
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string fileUrlPath(const char *url) {
  const size_t prefix = std::strlen(kFilePrefix);
  if (!url || strncasecmp(url, kFilePrefix, prefix) != 0) return std::string();
  const char *p = url + prefix;
  const char *slash = std::strchr(p, '/');
  if (!slash) return std::string();
  const std::string host(p, static_cast<size_t>(slash - p));
  if (!host.empty() && strcasecmp(host.c_str(), kLocalHost) != 0) return std::string();
  std::string out;
  for (const char *q = slash; *q; ++q) {
    if (*q == '%') {
      // The second digit is read only when the first is valid, so a '%' at the end of the text
      // never leads past the terminator. "%41" gives 4 * 16 + 1 = 65, 'A'.
      int hi = hexValue(q[1]), lo = hi < 0 ? -1 : hexValue(q[2]);
      if (hi < 0 || lo < 0) return std::string();
      const char c = static_cast<char>(hi * 16 + lo);
      // An encoded zero byte would cut the path short once it is used as a C string.
      if (c == '\0') return std::string();
      out += c;
      // Skips the two digits; the loop's own step passes the '%'.
      q += 2;
    } else {
      out += *q;
    }
  }
  return out;
}

std::string absolutePath(const char *path, const char *directory) {
  // The path must not be null. "." and ".." components are kept as they are.
  if (path[0] == '/') return path;
  std::string base;
  if (directory && *directory) {
    base = directory;
  } else {
    std::vector<char> cwd(4096);
    if (!getcwd(cwd.data(), cwd.size())) return std::string();
    base = cwd.data();
  }
  if (base.empty() || base.back() != '/') base += '/';
  return base + path;
}

bool wildcardMatch(const char *pattern, const char *name) {
  // Greedy with one back-up point: the last '*' seen.
  const char *star = nullptr, *resume = nullptr;
  while (*name) {
    // A '*' in the pattern is kept out of the literal comparison, so it stays a wildcard even
    // where the name holds a '*'.
    if (*pattern == '?' || (*pattern && *pattern != '*' && *pattern == *name)) {
      ++pattern;
      ++name;
    } else if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (star) {
      // On a mismatch the last '*' takes one more character and matching restarts behind it: "*ab"
      // against "aab" fails at the second 'a', retries from there and matches.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace shell
