// What the application suites share: a scratch folder with files made on
// request, and registry hives of their own in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/BAsettingsManager.h"
#include "platform/win/registry/registry.h"

namespace apptest {

struct Scratch {
  std::string root;
  Scratch() {
    std::string t = "/tmp/qyappXXXXXX";
    if (mkdtemp(t.data())) root = t;
  }
  ~Scratch() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  std::string path(const std::string &relative) const { return root + "/" + relative; }
  // An empty file (with its folders).
  std::string file(const std::string &relative, const std::string &content = std::string()) const {
    const std::string p = path(relative);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p) << content;
    return p;
  }
};

// Fake programs that write their argument vector ($0 first), one argument a
// line, to a log file, for the fixture's life.
struct RecordedArguments {
  std::string log;
  explicit RecordedArguments(std::string path) : log(std::move(path)) {
    setenv("QY_FAKE_LOG", log.c_str(), 1);
  }
  ~RecordedArguments() { unsetenv("QY_FAKE_LOG"); }
  RecordedArguments(const RecordedArguments &) = delete;
  RecordedArguments &operator=(const RecordedArguments &) = delete;
  // A fake program at path.
  static void fake(const std::string &path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' "
                           "\"$a\"; done; } > \"$QY_FAKE_LOG\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // What the last fake started was given; empty when none ran (waiting up
  // to two seconds for one when wait is set).
  std::vector<std::string> launched(bool wait = true) const {
    for (int i = 0; wait && i < 200 && !std::filesystem::exists(log); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::error_code ec;
    std::filesystem::remove(log, ec);
    return lines;
  }
};

// The two hives in files of the scratch folder, for the fixture's life.
struct Hives {
  static constexpr DWORD kMissing = 0xFFFFFFFF;
  explicit Hives(const Scratch &s) {
    // The settings manager names the machine hive when first made: before ours.
    GetSettingsManager();
    RegSetHiveFileA(HKEY_CURRENT_USER, s.path("user.reg").c_str());
    RegSetHiveFileA(HKEY_LOCAL_MACHINE, s.path("machine.reg").c_str());
    clear();
  }
  ~Hives() {
    clear();
    RegSetHiveFileA(HKEY_CURRENT_USER, nullptr);
    RegSetHiveFileA(HKEY_LOCAL_MACHINE, nullptr);
  }
  void clear() {
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software");
  }
  static void set(HKEY hive, const char *key, const char *name, DWORD type, const void *data,
                  DWORD size) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(hive, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, name, 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(k);
  }
  static void setDword(HKEY hive, const char *key, const char *name, DWORD value) {
    set(hive, key, name, REG_DWORD, &value, sizeof value);
  }
  static void setString(HKEY hive, const char *key, const char *name, const std::string &value) {
    set(hive, key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
  }
  static DWORD getDword(HKEY hive, const char *key, const char *name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(hive, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return kMissing;
    DWORD value = kMissing, type = 0, size = sizeof value;
    if (RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
      value = kMissing;
    RegCloseKey(k);
    return value;
  }
};

}  // namespace apptest
