// Erlang's loss formula: how often a call finds every circuit of a group
// busy, for the traffic offered to it.
#ifndef VARNEL_REPORT_TRUNKS_ERLANG_B_H_
#define VARNEL_REPORT_TRUNKS_ERLANG_B_H_

#include <cstdint>

namespace varnel {

// B(n, A) by the recursion B(0, A) = 1, B(n, A) = A·B(n−1, A) / (n + A·B(n−1, A)),
// for `traffic` A in Erlangs.
double ErlangB(std::uint64_t circuits, double traffic);

// The smallest n for which B(n, A) ≤ `blocking`; 0 when A is 0.
std::uint64_t CircuitsFor(double traffic, double blocking);

}  // namespace varnel

#endif  // VARNEL_REPORT_TRUNKS_ERLANG_B_H_
