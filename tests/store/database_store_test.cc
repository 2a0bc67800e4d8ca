// Tests of the store's loads driven as a run drives them: a file that another
// took the place of after its caller saw it, or that grew after the run read
// it, is not loaded as the store measured it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "billing/billing_file.h"
#include "platform/file_identity.h"
#include "platform/scratch_dir.h"
#include "store/database_store.h"
#include "store/sqlite_store.h"
#include "store/test_database.h"

namespace varnel {
namespace {

using testing::BillingFile;
using testing::ScratchDir;
using testing::TestDatabase;
using testing::WriteFile;

// A watch saw A.DAT, and a longer copy was renamed over it before the load
// measured it: the run may be reading the file it saw, whose records end
// sooner, so the measure of the new one must not stand for them.
TEST(DatabaseStoreTest, AFileReplacedSinceItWasSeenIsLeftForALaterLoad) {
  const ScratchDir dir;
  const std::string path = dir / "A.DAT";
  WriteFile(path, BillingFile().Header("1501").Records(3).bytes());
  const std::optional<platform::FileIdentity> seen = platform::IdentityOf(path);
  ASSERT_TRUE(seen);
  WriteFile(dir / "part", BillingFile().Header("1501").Records(5).bytes());
  std::filesystem::rename(dir / "part", path);

  std::unique_ptr<StoreBackend> backend;
  ASSERT_TRUE(OpenSqliteStore(dir / "calls.db", StoreWaits{}, &backend).ok());
  std::string notes;
  const StoreNote note = [&notes](std::string_view line) { notes += std::string(line) + "\n"; };
  DatabaseStore replaced(*backend, "", "", note);
  replaced.ExpectFile(*seen);
  ASSERT_TRUE(replaced.StartFile({"A.DAT", path, 0}).ok());
  ASSERT_TRUE(replaced.EndFile(Status::Ok()).ok());
  EXPECT_EQ(notes, "A.DAT: not loaded: another file took its place while it was read\n");
  EXPECT_EQ(replaced.refused_files(), 0);
  EXPECT_EQ(TestDatabase::Open(dir / "calls.db")->Query("SELECT count(*) FROM imports"), "0");

  // Seen as it is now, the file is planned as any other.
  notes.clear();
  DatabaseStore seen_now(*backend, "", "", note);
  seen_now.ExpectFile(*platform::IdentityOf(path));
  ASSERT_TRUE(seen_now.StartFile({"A.DAT", path, 0}).ok());
  seen_now.Abandon();
  EXPECT_EQ(notes, "A.DAT: nothing loaded; the file's load was rolled back\n");
}

// The run read A.DAT's header and three records; the file had five when the
// store measured it, a moment later: the two the run never read must not be
// taken as loaded.
TEST(DatabaseStoreTest, AFileThatGrewAfterTheRunReadItIsRolledBack) {
  const ScratchDir dir;
  const std::string path = dir / "A.DAT";
  const BillingFile read = BillingFile().Header("1501").Records(3);
  WriteFile(path, BillingFile(read).Records(2).bytes());
  std::unique_ptr<StoreBackend> backend;
  ASSERT_TRUE(OpenSqliteStore(dir / "calls.db", StoreWaits{}, &backend).ok());
  std::string notes;
  const StoreNote note = [&notes](std::string_view line) { notes += std::string(line) + "\n"; };

  DatabaseStore grown(*backend, "", "", note);
  ASSERT_TRUE(grown.StartFile({"A.DAT", path, 0}).ok());
  grown.FileRead(read.size());
  ASSERT_TRUE(grown.EndFile(Status::Ok()).ok());
  EXPECT_EQ(notes,
            "A.DAT: nothing loaded; the file grew while it was read, and its load was rolled "
            "back\n");
  EXPECT_EQ(grown.refused_files(), 1);
  EXPECT_EQ(TestDatabase::Open(dir / "calls.db")->Query("SELECT count(*) FROM imports"), "0");

  // Read as far as it was measured, the load goes in.
  DatabaseStore whole(*backend, "", "", note);
  ASSERT_TRUE(whole.StartFile({"A.DAT", path, 0}).ok());
  whole.FileRead(read.size() + 2 * 48);
  ASSERT_TRUE(whole.EndFile(Status::Ok()).ok());
  EXPECT_EQ(whole.refused_files(), 0);
  EXPECT_EQ(TestDatabase::Open(dir / "calls.db")->Query("SELECT count(*) FROM imports"), "1");
}

}  // namespace
}  // namespace varnel
