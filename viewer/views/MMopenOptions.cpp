/*
 * Reads the options for opening a series from the user's settings into the one object that
 * MMgetOpenOptions hands out.
 */
#include "viewer/views/MMopenOptions.h"

#include <cstdio>

#include "base/BAsettingsManager.h"

namespace {

constexpr const char kRoot[] = "Software\\KORVENT\\Qyvu";
constexpr const char kKey[] = "opt open";
constexpr int32_t kMaxAction = 3;

}  // namespace

void CMMopenOptions::Load() {
  char path[96];
  std::snprintf(path, sizeof path, "%s\\%s", kRoot, kKey);
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  DWORD v;
  // The value is unsigned, so a stored -1 reads as 4294967295 and fails the range test.
  if (user->GetDWORD(path, "action patient", v) && v <= kMaxAction)
    m_actionPatient = static_cast<int32_t>(v);
  if (user->GetDWORD(path, "action processing", v) && v <= kMaxAction)
    m_actionProcessing = static_cast<int32_t>(v);
  if (user->GetDWORD(path, "remove patient", v)) m_removePatient = v != 0;
  // Only the low byte counts: 257 gives screen 1, 256 gives 0, no preference.
  if (user->GetDWORD(path, "protocol screen", v)) m_protocolScreen = static_cast<uint8_t>(v & 0xFF);
}

CMMopenOptions *MMgetOpenOptions(void) {
  static CMMopenOptions options;
  return &options;
}
