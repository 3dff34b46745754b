// Kernel tables of the operators whose kernels have not landed yet: every
// entry answers that the operator has no method for the types.
#include <cstddef>

#include "gp/GPkernel.h"

namespace {

template <std::size_t N> constexpr std::array<GPkernel, N> pending() {
  std::array<GPkernel, N> t{};
  for (auto& k : t) k = &GPkPending;
  return t;
}

}  // namespace

