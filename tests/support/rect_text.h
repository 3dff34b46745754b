// A rectangle as "(left,top,right,bottom)", for expectations that print
// what they compare.
#pragma once

#include <string>

#include "platform/win/types.h"

namespace support {

inline std::string rectText(const RECT &r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

}  // namespace support
