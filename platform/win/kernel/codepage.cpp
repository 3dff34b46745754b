/*
 * Keeps one process-wide code page in an atomic and measures characters against it; the other
 * calls read it through GetACP, so a page stored by SetACP takes effect at their next call.
 */
#include "platform/win/kernel/codepage.h"

#include <atomic>

namespace {
std::atomic<UINT> g_acp{CP_UTF8};
}

UINT GetACP(void) { return g_acp.load(std::memory_order_relaxed); }
UINT GetOEMCP(void) { return GetACP(); }
void SetACP(UINT codePage) {
  // CP_ACP is never stored, so replacing CP_ACP by GetACP in IsDBCSLeadByteEx gives a real page.
  g_acp.store(codePage == CP_ACP ? CP_UTF8 : codePage, std::memory_order_relaxed);
}

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE c) {
  if (codePage == CP_ACP) codePage = GetACP();
  switch (codePage) {
    case 932:
      return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950:
      return c >= 0x81 && c <= 0xFE;
    default:
      return FALSE;
  }
}

BOOL IsDBCSLeadByte(BYTE c) { return IsDBCSLeadByteEx(GetACP(), c); }

int CharLengthACP(const char *s, size_t n) {
  if (n == 0 || s == nullptr) return -1;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == 0) return 0;
  UINT cp = GetACP();
  if (cp == CP_UTF8) {
    if (c < 0x80) return 1;
    int len = (c >= 0xC2 && c <= 0xDF)   ? 2
              : (c >= 0xE0 && c <= 0xEF) ? 3
              : (c >= 0xF0 && c <= 0xF4) ? 4
                                         : -1;
    // The length is checked before the tail bytes are read: E2 82 with n = 2 needs 3 and gives -1.
    if (len < 0 || static_cast<size_t>(len) > n) return -1;
    for (int i = 1; i < len; i++)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return -1;
    return len;
  }
  if (IsDBCSLeadByteEx(cp, c)) {
    if (n < 2 || s[1] == 0) return -1;
    return 2;
  }
  return 1;
}
