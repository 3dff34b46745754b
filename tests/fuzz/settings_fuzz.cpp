// Configuration files from outside: .reg files, settings XML and INI files.
// The first byte picks the reader; the rest is the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/BAstream.h"
#include "base/BAxmlSettingsKey.h"
#include "platform/win/kernel/profile.h"
#include "platform/win/registry/hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // The copy is writable, as fmemopen needs, and ends in a zero byte. An input of one byte gives
  // an empty text.
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::vector<qyreg::RegOp> ops;
      std::string error;
      qyreg::parseReg(text, ops, &error);
      qyreg::Key root;
      qyreg::applyOps(root, std::move(ops), "HKEY_CURRENT_USER");
      std::string out;
      // Bit 2 of the first byte is free to pick the writer's flag: both 0 and 12 lead to this
      // case, but only 12 sets it.
      qyreg::writeRegKey(out, "HKEY_CURRENT_USER", root, data[0] & 4);
      // The same bytes as a hive file; what loads must write and load again alike.
      qyreg::Key hive;
      qyreg::parseHive(text, "HKEY_CURRENT_USER", hive, &error);
      // Arbitrary input need not come back as it was, so the first saved text is the reference:
      // parsing it must succeed, and saving the result must give the same bytes.
      std::string saved = qyreg::hiveText("HKEY_CURRENT_USER", hive);
      qyreg::Key again;
      if (!qyreg::parseHive(saved, "HKEY_CURRENT_USER", again, &error) ||
          qyreg::hiveText("HKEY_CURRENT_USER", again) != saved)
        __builtin_trap();
      break;
    }
    case 1: {
      CXmlSettingsKey *key = new CXmlSettingsKey(nullptr);
      // An empty text is opened with size 1, which covers the string's terminating zero, because
      // fmemopen may refuse a size of 0.
      FILE *f = fmemopen(text.data(), text.size() ? text.size() : 1, "r");
      if (f) {
        if (BAstream *s = BAstreamFromFile(f)) {
          key->ParseFile(s);
          s->close(s);
        } else {
          fclose(f);
        }
      }
      DWORD d;
      key->GetDWORD("a\\b", "c", d);
      key->Release();
      break;
    }
    default: {
      // The process id keeps fuzzers running side by side from overwriting each other's file.
      static std::string path = "/tmp/qy_fuzz_ini_" + std::to_string(getpid());
      if (FILE *f = fopen(path.c_str(), "wb")) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
      }
      char buf[255];
      GetPrivateProfileStringA("GRAPHIC", "GraphicWidth0", "1", buf, sizeof buf, path.c_str());
      // A null section asks for the section names and a null key for the keys of a section; the
      // size of 8 makes a longer list be cut short.
      GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, path.c_str());
      GetPrivateProfileStringA("GRAPHIC", nullptr, "", buf, 8, path.c_str());
      break;
    }
  }
  return 0;
}
