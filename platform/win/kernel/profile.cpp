/*
 * Answers INI queries from parsed copies of the files. A query goes through load, which compares
 * the file's current signature with the cached one and reads, decodes and parses the text only
 * when they differ. Sections and entries stay in file order and are searched from the front. A
 * cached parse is never altered, only replaced, so g_cacheLock guards just the map, and a query
 * can go on using a parse that another thread has meanwhile dropped.
 */
#include "platform/win/kernel/profile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/win/kernel/regularfile.h"
#include "platform/win/kernel/asciitext.h"
#include "platform/win/kernel/widechar.h"

namespace {

using ascii::equalNoCase;

std::string trim(const std::string &s) { return std::string(ascii::trim(s)); }

// INI files are small; a huge file counts as missing rather than read.
constexpr size_t kMaxProfileFile = 16u << 20;

struct Entry {
  std::string key;
  std::string value;
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
};

// Text of the INI file in the narrow code page.
void decode(std::string &text) {
  // A UTF-8 byte order mark left in place would stick to the first line, and a section header
  // there would no longer start with '['.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
  } else if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
             static_cast<unsigned char>(text[1]) == 0xFE) {
    // A Unicode INI file: convert to the narrow code page.
    std::u16string wide;
    // Low byte first, starting after the two mark bytes: 41 00 gives 0x0041. An odd last byte is
    // dropped.
    for (size_t i = 2; i + 1 < text.size(); i += 2)
      wide += static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                    (static_cast<unsigned char>(text[i + 1]) << 8));
    text.clear();
    if (!wide.empty()) {
      // The first call only measures; the second fills exactly that many bytes. When measuring
      // fails, the text stays empty and parses to no sections.
      int need = WideCharToMultiByte(0, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                     nullptr, nullptr);
      if (need > 0) {
        text.resize(static_cast<size_t>(need));
        WideCharToMultiByte(0, 0, wide.data(), static_cast<int>(wide.size()), text.data(), need,
                            nullptr, nullptr);
      }
    }
  }
}

// Keeps duplicates in file order, which is what lets findSection and lookup pick the first.
// Entries before the first section header and lines without '=' are dropped.
std::vector<Section> parse(const std::string &text) {
  std::vector<Section> sections;
  Section *current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = trim(text.substr(pos, eol - pos));
    pos = eol + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // For "[a]b" the bracket is at 2, so one character, "a", is taken. Without a closing bracket
      // the name runs to the end of the line.
      std::string name =
          trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      sections.push_back(Section{name, {}});
      // push_back may move the sections, so the pointer is taken anew after each one. Adding
      // entries does not move them.
      current = &sections.back();
      continue;
    }
    if (!current) continue;
    // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c".
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = trim(line.substr(eq + 1));
    // The length test keeps a lone quote as it is. Trimming came before this, so blanks inside the
    // quotes survive.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    current->entries.push_back(Entry{trim(line.substr(0, eq)), value});
  }
  return sections;
}

// The result points into the given vector; the caller must hold the parsed file for as long as it
// uses it.
const Section *findSection(const std::vector<Section> &sections, const char *name) {
  std::string wanted = trim(name);
  for (const Section &s : sections)
    if (equalNoCase(s.name, wanted.c_str())) return &s;
  return nullptr;
}

// Needs size of at least 1, or size - 1 would wrap around; GetPrivateProfileStringA turns 0 away
// first.
DWORD copyValue(const std::string &value, LPSTR buffer, DWORD size) {
  size_t n = value.size();
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

// A list of terminated names with a final zero, cut to fit as Windows does.
DWORD copyList(const std::vector<std::string> &names, LPSTR buffer, DWORD size) {
  // Even an empty list ends in two zeros, which do not fit here.
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  size_t used = 0;
  for (const std::string &name : names) {
    // With size 6, "ab" and "cd" give used 3 and room 2: one byte "c" is copied, zeros go to 4 and
    // 5, and the result is 4. With room 0, the previous name's terminator already stands at size -
    // 2.
    if (used + name.size() + 1 > size - 1) {
      size_t room = size - 1 - used;
      if (room > 0) {
        std::memcpy(buffer + used, name.data(), room - 1);
        buffer[used + room - 1] = 0;
      }
      buffer[size - 1] = 0;
      return size - 2;
    }
    std::memcpy(buffer + used, name.data(), name.size());
    used += name.size();
    buffer[used++] = 0;
  }
  buffer[used] = 0;
  if (used == 0) buffer[1] = 0;
  return static_cast<DWORD>(used);
}

// What identifies one version of a file.
struct FileSig {
  dev_t dev;
  ino_t ino;
  off_t size;
  // Both times count: a program can set mtime back to an old value, but doing so moves ctime.
  struct timespec mtime, ctime;
  bool operator==(const FileSig &o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

struct Parsed {
  FileSig sig;
  std::vector<Section> sections;
};

// The last files read, by path; a file is read again only when it changed.
constexpr size_t kCachedFiles = 8;
std::mutex g_cacheLock;
std::map<std::string, std::shared_ptr<const Parsed>> g_cache;

// The sections of the file, or null when there is no readable regular file
// of at most kMaxProfileFile bytes.
std::shared_ptr<const Parsed> load(const char *path) {
  struct stat st;
  if (!path || !*path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // Taken before the read on purpose: if the file changes in between, the cache holds the older
  // signature, and the next call sees a difference and reads again.
  FileSig sig{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  {
    // The lock is released before the disk is touched, so a slow file does not hold up other
    // queries. Two threads may then parse the same file, and the later store wins.
    std::lock_guard<std::mutex> lock(g_cacheLock);
    auto it = g_cache.find(path);
    if (it != g_cache.end() && it->second->sig == sig) return it->second;
  }
  std::string text;
  if (kernel::ReadRegularFile(path, kMaxProfileFile, text) != kernel::RegularFileStatus::Ok)
    return nullptr;
  kernel::g_profileFileReads++;
  decode(text);
  auto parsed = std::make_shared<Parsed>(Parsed{sig, parse(text)});
  std::lock_guard<std::mutex> lock(g_cacheLock);
  // The map is ordered by path, so the entry dropped is the lowest path, not the oldest. Replacing
  // a path already present needs no room.
  if (g_cache.size() >= kCachedFiles && g_cache.find(path) == g_cache.end())
    g_cache.erase(g_cache.begin());
  g_cache[path] = parsed;
  return parsed;
}

bool lookup(LPCSTR section, LPCSTR key, LPCSTR fileName, std::string &value) {
  std::shared_ptr<const Parsed> file = load(fileName);
  if (!file) return false;
  const Section *s = findSection(file->sections, section);
  if (!s) return false;
  std::string wanted = trim(key);
  for (const Entry &e : s->entries)
    if (equalNoCase(e.key, wanted.c_str())) {
      // Copied out, because the parsed file may be freed once this function returns.
      value = e.value;
      return true;
    }
  return false;
}

// The default, trailing blanks removed, without allocating.
DWORD copyDefault(LPCSTR defaultValue, LPSTR buffer, DWORD size) {
  const char *d = defaultValue ? defaultValue : "";
  size_t n = std::strlen(d);
  while (n > 0 && d[n - 1] == ' ') n--;
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, d, n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

}  // namespace

namespace kernel {
std::atomic<unsigned long> g_profileFileReads{0};
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  // The copy helpers write at least one byte and compute size - 1, so they rely on this check.
  if (!buffer || size == 0) return 0;
  try {
    if (!section || !key) {
      std::vector<std::string> names;
      if (std::shared_ptr<const Parsed> file = load(fileName)) {
        if (!section) {
          for (const Section &s : file->sections) names.push_back(s.name);
        } else if (const Section *s = findSection(file->sections, section)) {
          for (const Entry &e : s->entries) names.push_back(e.key);
        }
      }
      // A missing file or section ends up here with no names and gives an empty list.
      return copyList(names, buffer, size);
    }
    std::string value;
    if (!lookup(section, key, fileName, value)) return copyDefault(defaultValue, buffer, size);
    return copyValue(value, buffer, size);
  } catch (const std::bad_alloc &) {
    // Neither answer allocates, so running out of memory cannot throw again from inside the
    // handler.
    if (!section || !key) return copyList({}, buffer, size);
    return copyDefault(defaultValue, buffer, size);
  }
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  std::string value;
  try {
    if (!section || !key || !lookup(section, key, fileName, value))
      return static_cast<UINT>(defaultValue);
  } catch (const std::bad_alloc &) {
    return static_cast<UINT>(defaultValue);
  }
  // Out of range, the nearest 32-bit limit: never a wrapped number.
  long long v = std::strtoll(value.c_str(), nullptr, 10);
  // strtoll gives 0 for text without a number and stops at its own 64-bit limits, so 99999999999
  // becomes 2147483647 here.
  v = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
  return static_cast<UINT>(static_cast<int32_t>(v));
}
