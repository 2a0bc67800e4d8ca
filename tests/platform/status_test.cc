// The kinds of failure that the system's error numbers make, which callers
// test in place of errno.
#include "platform/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

namespace varnel {
namespace {

// Runs system error numbers through Status::FromErrno and checks the three things it must yield: a
// code to branch on, the number itself, and a message of the name, a colon and the generic
// category's text. Several numbers can share one code, as ENOENT and ENOTDIR both give kNotFound,
// so error_number() is what still tells them apart.
TEST(StatusTest, AnErrorNumberGivesItsKindAndKeepsItsReason) {
  const struct {
    int error_number;
    Status::Code code;
  } cases[] = {
      {ENOENT, Status::Code::kNotFound},      {ENOTDIR, Status::Code::kNotFound},
      {EEXIST, Status::Code::kAlreadyExists}, {EACCES, Status::Code::kPermissionDenied},
      {ENOSPC, Status::Code::kNoSpace},       {EFBIG, Status::Code::kNoSpace},
      {EINTR, Status::Code::kStopped},        {EINVAL, Status::Code::kNotSupported},
      {EIO, Status::Code::kIOError},          {EBADF, Status::Code::kIOError},
  };
  for (const auto& c : cases) {
    const Status status = Status::FromErrno("calls.txt", c.error_number);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code(), c.code) << c.error_number;
    EXPECT_EQ(status.error_number(), c.error_number);
    EXPECT_EQ(status.message(), "calls.txt: " + std::generic_category().message(c.error_number));
  }
}

TEST(StatusTest, AContextLeadsTheMessageAndKeepsTheKind) {
  // Contexts stack from the outside in: "out" goes before the "calls.txt" that FromErrno put
  // there.
  const Status status = Status::FromErrno("calls.txt", ENOENT).WithContext("out");
  EXPECT_TRUE(status.IsNotFound());
  EXPECT_EQ(status.error_number(), ENOENT);
  EXPECT_EQ(status.message(), "out: calls.txt: " + std::generic_category().message(ENOENT));
  // Adding context to a success must not turn it into a failure.
  EXPECT_TRUE(Status::Ok().WithContext("out").ok());
  EXPECT_EQ(Status::Refused("no").error_number(), 0);
}

}  // namespace
}  // namespace varnel
