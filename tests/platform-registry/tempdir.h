// A scratch folder removed with everything in it at the end of a test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Gives a test its own directory under /tmp and whole-file binary read and write helpers that take
// full paths, such as those file() builds. Cleanup passes an error_code, so a failed removal is
// not thrown from the destructor.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/qyregXXXXXX";
    // mkdtemp overwrites the X characters in place, so the template must be a writable array.
    const char *p = mkdtemp(tmpl);
    path = p ? p : "";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string &name) const { return path + "/" + name; }
};

inline std::string readBytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
