// Tests of the store's loads driven as a run drives them: a file that another
// took the place of, after its caller saw it, is not loaded as it.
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

}  // namespace
}  // namespace varnel
