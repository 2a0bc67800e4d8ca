// WalkReporter is told of the bytes of a billing file that a walk passes over,
// so that a run can show them to an operator who asks for details.
#ifndef VARNEL_BILLING_WALK_REPORTER_H_
#define VARNEL_BILLING_WALK_REPORTER_H_

#include <cstdint>
#include <string_view>

namespace varnel {

// Told of the bytes of a billing file that its walk does not turn into
// records. The walk itself is not changed by it: it reads on as it would.
class WalkReporter {
 public:
  virtual ~WalkReporter() = default;

  // `bytes` bytes from `offset` on were passed over, for `reason`.
  virtual void Unread(std::uint64_t bytes, std::uint64_t offset, std::string_view reason) = 0;
};

}  // namespace varnel

#endif  // VARNEL_BILLING_WALK_REPORTER_H_
