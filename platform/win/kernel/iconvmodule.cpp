/*
 * Wraps the C library's iconv calls in functions that pass the descriptor as a void pointer, and
 * publishes them as a module's export table, which a process-wide switch can swap for an empty
 * one.
 */
#include "platform/win/kernel/iconvmodule.h"

#include <atomic>
#include <iconv.h>

#include "platform/win/kernel/module.h"

namespace {

std::atomic<bool> g_missing{false};

void *libiconvOpen(const char *toCode, const char *fromCode) {
  return reinterpret_cast<void *>(iconv_open(toCode, fromCode));
}

size_t libiconv(void *cd, char **in, size_t *inLeft, char **out, size_t *outLeft) {
  return iconv(reinterpret_cast<iconv_t>(cd), in, inLeft, out, outLeft);
}

int libiconvClose(void *cd) { return iconv_close(reinterpret_cast<iconv_t>(cd)); }

const KERNEL_EXPORT kExports[] = {
    {"libiconv_open", KERNEL_PROC(libiconvOpen)},
    {"libiconv", KERNEL_PROC(libiconv)},
    {"libiconv_close", KERNEL_PROC(libiconvClose)},
};

}  // namespace

void KernelRegisterIconvModule(void) {
  // Registering a name that is already present replaces its table in place, so a handle loaded
  // earlier stays valid and meets the change at its next GetProcAddress.
  if (g_missing.load())
    KernelRegisterModule("libiconv2.dll", nullptr, 0);
  else
    KernelRegisterModule("libiconv2.dll", kExports, sizeof kExports / sizeof kExports[0]);
}

void KernelSetIconvMissing(BOOL missing) {
  g_missing.store(missing != FALSE);
  KernelRegisterIconvModule();
}
