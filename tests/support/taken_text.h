// Texts the modules hand out in malloc'd memory, taken over by the test.
#pragma once

#include <cstdlib>
#include <string>

namespace support {

// The text as a string ("<null>" for none); the memory is freed.
inline std::string take(char *p) {
  std::string s = p ? p : "<null>";
  std::free(p);
  return s;
}

}  // namespace support
