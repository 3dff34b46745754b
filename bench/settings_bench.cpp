// The registry with one key of 100,000 values: importing the exported .reg
// file, loading the hive file afresh, listing the values and exporting them,
// and setting one value (to what it holds: the start's brand; to another).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win/registry/registry.h"

namespace {

constexpr int kValues = 100000;
const char kKey[] = "Software\\KORVENT\\Bench";
std::string g_folder;

std::string regFile() { return g_folder + "/values.reg"; }
std::string hiveFile() { return g_folder + "/HKEY_CURRENT_USER.reg"; }

// A file as the registry editor exports it: UTF-16LE text with a byte-order
// mark, one key, values of every kind the settings use.
bool makeFile() {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\";
  text += kKey;
  text += "]\r\n";
  char line[128];
  for (int i = 0; i < kValues; i++) {
    switch (i % 3) {
      case 0:
        std::snprintf(line, sizeof line, "\"Value%06d\"=dword:%08x\r\n", i, i);
        break;
      case 1:
        std::snprintf(line, sizeof line, "\"Value%06d\"=\"text of value %d\"\r\n", i, i);
        break;
      default:
        std::snprintf(line, sizeof line, "\"Value%06d\"=hex:%02x,01,02,03,04,05,06,07\r\n", i,
                      i & 0xFF);
        break;
    }
    text += line;
  }
  text += "\r\n";
  std::string bytes("\xFF\xFE", 2);
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  FILE *f = std::fopen(regFile().c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

void ImportValues(benchmark::State &state) {
  for (auto _ : state) {
    LONG r = RegImportFileA(HKEY_CURRENT_USER, kKey, regFile().c_str(), REG_IMPORT_REPLACE);
    if (r != ERROR_SUCCESS) state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// What a new process pays for its first read of the hive.
void LoadHive(benchmark::State &state) {
  for (auto _ : state) {
    RegSetHiveFileA(HKEY_CURRENT_USER, hiveFile().c_str());
    HKEY k;
    DWORD size = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k) != ERROR_SUCCESS ||
        RegQueryValueExA(k, "Value099999", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
      state.SkipWithError("value missing");
    RegCloseKey(k);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void EnumerateValues(benchmark::State &state) {
  HKEY k;
  RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k);
  for (auto _ : state) {
    char name[32];
    BYTE data[64];
    DWORD i = 0;
    for (;; i++) {
      DWORD len = sizeof name, size = sizeof data, type;
      if (RegEnumValueA(k, i, name, &len, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    }
    if (i != kValues) state.SkipWithError("values missing");
  }
  RegCloseKey(k);
  state.SetItemsProcessed(state.iterations() * kValues);
}

void ExportValues(benchmark::State &state) {
  std::string out = g_folder + "/export.reg";
  for (auto _ : state)
    if (RegExportFileA(HKEY_CURRENT_USER, kKey, out.c_str()) != ERROR_SUCCESS)
      state.SkipWithError("export failed");
  state.SetItemsProcessed(state.iterations() * kValues);
}

// One value set, with its hive beside 100,000 others: to the value it holds
// (nothing to write), or alternately to two others (the whole file rewritten).
void SetValue(benchmark::State &state) {
  const bool changes = state.range(0) != 0;
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) {
    state.SkipWithError("key missing");
    return;
  }
  DWORD value = 105;
  for (auto _ : state) {
    if (changes) value ^= 1;
    if (RegSetValueExA(k, "CompanyInfo", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                       sizeof value) != ERROR_SUCCESS)
      state.SkipWithError("set failed");
  }
  RegCloseKey(k);
}

BENCHMARK(ImportValues)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadHive)->Unit(benchmark::kMillisecond);
BENCHMARK(EnumerateValues)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportValues)->Unit(benchmark::kMillisecond);
BENCHMARK(SetValue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/qy_settings_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_folder = tmpl;
  RegSetHiveFileA(HKEY_CURRENT_USER, hiveFile().c_str());
  int status = 0;
  if (!makeFile()) {
    std::fprintf(stderr, "settings_bench: cannot create %s\n", regFile().c_str());
    status = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
  return status;
}
