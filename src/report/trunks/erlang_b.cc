// Erlang B by its recursion, which stays within the range of a double for
// any number of circuits, where the closed form's powers and factorials
// would not.
#include "report/trunks/erlang_b.h"

namespace varnel {

double ErlangB(std::uint64_t circuits, double traffic) {
  double blocking = 1;
  // Once B has fallen below the smallest double it stays 0.
  for (std::uint64_t n = 1; n <= circuits && blocking > 0; ++n) {
    blocking = traffic * blocking / (static_cast<double>(n) + traffic * blocking);
  }
  return blocking;
}

std::uint64_t CircuitsFor(double traffic, double blocking) {
  if (!(traffic > 0)) return 0;
  // B falls with every circuit added, towards 0: the loop ends, after about
  // A + a few √A circuits.
  double b = 1;
  std::uint64_t n = 0;
  while (b > blocking) {
    ++n;
    b = traffic * b / (static_cast<double>(n) + traffic * b);
  }
  return n;
}

}  // namespace varnel
