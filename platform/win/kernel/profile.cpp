#include "platform/win/kernel/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/kernel/widechar.h"

namespace {

struct Entry {
  std::string key;
  std::string value;
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) b++;
  while (e > b && isBlank(s[e - 1])) e--;
  return s.substr(b, e - b);
}

bool equalNoCase(const std::string &a, const char *b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool readFile(const char *path, std::string &text) {
  if (!path || !*path) return false;
  FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
  } else if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
             static_cast<unsigned char>(text[1]) == 0xFE) {
    // A Unicode INI file: convert to the narrow code page.
    std::u16string wide;
    for (size_t i = 2; i + 1 < text.size(); i += 2)
      wide += static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                    (static_cast<unsigned char>(text[i + 1]) << 8));
    text.clear();
    if (!wide.empty()) {
      int need = WideCharToMultiByte(0, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                     nullptr, nullptr);
      if (need > 0) {
        text.resize(static_cast<size_t>(need));
        WideCharToMultiByte(0, 0, wide.data(), static_cast<int>(wide.size()), text.data(), need,
                            nullptr, nullptr);
      }
    }
  }
  return true;
}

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
      std::string name =
          trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      sections.push_back(Section{name, {}});
      current = &sections.back();
      continue;
    }
    if (!current) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    current->entries.push_back(Entry{trim(line.substr(0, eq)), value});
  }
  return sections;
}

const Section *findSection(const std::vector<Section> &sections, const char *name) {
  std::string wanted = trim(name);
  for (const Section &s : sections)
    if (equalNoCase(s.name, wanted.c_str())) return &s;
  return nullptr;
}

DWORD copyValue(const std::string &value, LPSTR buffer, DWORD size) {
  size_t n = value.size();
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

// A list of terminated names with a final zero, cut to fit as Windows does.
DWORD copyList(const std::vector<std::string> &names, LPSTR buffer, DWORD size) {
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  size_t used = 0;
  for (const std::string &name : names) {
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

bool lookup(LPCSTR section, LPCSTR key, LPCSTR fileName, std::string &value) {
  std::string text;
  if (!readFile(fileName, text)) return false;
  std::vector<Section> sections = parse(text);
  const Section *s = findSection(sections, section);
  if (!s) return false;
  std::string wanted = trim(key);
  for (const Entry &e : s->entries)
    if (equalNoCase(e.key, wanted.c_str())) {
      value = e.value;
      return true;
    }
  return false;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  if (!buffer || size == 0) return 0;
  if (!section || !key) {
    std::string text;
    std::vector<std::string> names;
    if (readFile(fileName, text)) {
      std::vector<Section> sections = parse(text);
      if (!section) {
        for (const Section &s : sections) names.push_back(s.name);
      } else if (const Section *s = findSection(sections, section)) {
        for (const Entry &e : s->entries) names.push_back(e.key);
      }
    }
    return copyList(names, buffer, size);
  }
  std::string value;
  if (!lookup(section, key, fileName, value)) {
    value = defaultValue ? defaultValue : "";
    while (!value.empty() && value.back() == ' ') value.pop_back();
  }
  return copyValue(value, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  std::string value;
  if (!section || !key || !lookup(section, key, fileName, value))
    return static_cast<UINT>(defaultValue);
  return static_cast<UINT>(std::strtol(value.c_str(), nullptr, 10));
}
