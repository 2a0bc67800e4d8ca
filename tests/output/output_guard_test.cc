// Tests of the output guard: two outputs that are one file, by identity or by
// the place they will have, are refused.
#include "output/output_guard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "billing/billing_file.h"
#include "platform/scratch_dir.h"

namespace varnel {
namespace {

using testing::ScratchDir;
using testing::WriteFile;

TEST(OutputGuardTest, TwoOutputsThatAreOneFileAreRefused) {
  ScratchDir dir;
  WriteFile(dir / "totals.csv", {});
  WriteFile(dir / "in", {});
  std::error_code error;
  std::filesystem::create_hard_link(dir / "totals.csv", dir / "report.html", error);
  // Some file systems have no hard links, and without one the two names would be different files.
  if (error) GTEST_SKIP() << "no hard links: " << error.message();
  OutputGuard guard;
  guard.AddInput(dir / "in", "in");
  // Naming an input twice is allowed, unlike claiming an output twice.
  guard.AddInput(dir / "in", "in");
  EXPECT_TRUE(guard.Claim(dir / "totals.csv", "totals.csv").ok());
  EXPECT_FALSE(guard.refused());
  const Status refused = guard.Claim(dir / "report.html", "report.html");
  EXPECT_EQ(refused.message(), "output 'report.html' is the same file as output 'totals.csv'");
  EXPECT_TRUE(guard.refused());
}

TEST(OutputGuardTest, AnOutputThatDoesNotExistYetIsNoInput) {
  ScratchDir dir;
  OutputGuard guard;
  // Neither file exists, so the two can be told apart by their paths alone.
  guard.AddInput(dir / "missing-input", "missing-input");
  EXPECT_TRUE(guard.Claim(dir / "missing-output", "missing-output").ok());
  EXPECT_FALSE(guard.refused());
}

TEST(OutputGuardTest, TwoSpellingsOfAnOutputNotMadeYetAreOneFile) {
  ScratchDir dir;
  // The directory must exist for "sub/.." to lead back to the scratch directory.
  std::filesystem::create_directory(dir / "sub");
  OutputGuard guard;
  EXPECT_TRUE(guard.Claim(dir / "calls.db", "calls.db").ok());
  const Status refused = guard.Claim(dir / "sub/../calls.db", "./calls.db");
  EXPECT_EQ(refused.message(), "output './calls.db' is the same file as output 'calls.db'");
  EXPECT_FALSE(guard.Claim(dir / "calls.db", "calls.db").ok());
  EXPECT_TRUE(guard.refused());
}

}  // namespace
}  // namespace varnel
