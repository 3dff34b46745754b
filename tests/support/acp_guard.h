// The process's ANSI code page for the scope of a test, the one before
// restored at its end.
#pragma once

#include "platform/win/kernel/codepage.h"

namespace support {

struct AcpGuard {
  UINT saved = GetACP();
  AcpGuard() = default;
  explicit AcpGuard(UINT cp) { SetACP(cp); }
  ~AcpGuard() { SetACP(saved); }
  AcpGuard(const AcpGuard &) = delete;
  AcpGuard &operator=(const AcpGuard &) = delete;
};

}  // namespace support
