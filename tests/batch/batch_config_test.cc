// Tests of --config: the options a configuration file gives the batch tool,
// the command line's precedence, and the errors that name the file and the
// line without showing what the line holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"

namespace varnel {
namespace {

using testing::BatchResult;
using testing::BillingFile;
using testing::ScratchDir;
using testing::WriteFile;

using Args = std::vector<std::string>;

// One call at nine in the morning, in a section of the 15th of January.
std::string OneCallFile(const ScratchDir& dir) {
  testing::CallFields fields;
  fields.clock = {9, 0, 0};
  const std::string path = dir / "TGCBR1501.DAT";
  WriteFile(path, BillingFile().Header("1501").Record(fields).bytes());
  return path;
}

class BatchConfigTest : public ::testing::Test {
 protected:
  // Writes `text` as the configuration file and runs the tool with it
  // first, then `args`.
  BatchResult WithConfig(const std::string& text, Args args) {
    WriteFile(config_, std::vector<std::uint8_t>(text.begin(), text.end()));
    args.insert(args.begin(), {"--config", config_});
    return testing::RunBatch(VARNEL_BATCH_PATH, args, dir_);
  }

  ScratchDir dir_;
  const std::string input_ = OneCallFile(dir_);
  const std::string config_ = dir_ / "collector.conf";
};

TEST_F(BatchConfigTest, GivesWhatTheCommandLineDoesNot) {
  // A byte order mark, CR LF line ends, comments, blank lines and spaces
  // around keys and values, as an editor anywhere may leave them.
  const std::string text =
      "\xEF\xBB\xBF# the fields of one call\r\n"
      "\r\n"
      "  fields =  called,time  \r\n"
      "\tdelimiter\t=\t|\r\n";
  const BatchResult configured = WithConfig(text, {"-o", "-", input_});
  EXPECT_EQ(configured.exit_status, 0) << configured.err;
  EXPECT_EQ(configured.out, "09:00:00|9841234560\r\n");

  const BatchResult overridden = WithConfig(text, {"-o", "-", "-f", "units", input_});
  EXPECT_EQ(overridden.out, "3\r\n");
  const BatchResult long_form = WithConfig(text, {"-o", "-", "--delimiter=;", input_});
  EXPECT_EQ(long_form.out, "09:00:00;9841234560\r\n");
}

TEST_F(BatchConfigTest, TakesAValueAsItStands) {
  // No quotes are taken off, and a # inside is no comment: a password may
  // hold both.
  const BatchResult result =
      WithConfig("fields = units,og\ndelimiter = \"#'\n", {"-o", "-", input_});
  EXPECT_EQ(result.out, "3\"#'101\r\n");
  const BatchResult empty = WithConfig("fields = units,og\ndelimiter =\n", {"-o", "-", input_});
  EXPECT_EQ(empty.out, "3101\r\n");
}

TEST_F(BatchConfigTest, SetsFlags) {
  const std::string cut = dir_ / "TGCBR1601.DAT";
  WriteFile(cut, BillingFile().Header("1601").Records(2).TruncateBy(40).bytes());
  for (const std::string value : {"yes", "true", "1"}) {
    const BatchResult result = WithConfig("verbose = " + value + "\n", {"-o", "-", cut});
    EXPECT_NE(result.err.find("not read as records"), std::string::npos) << value << result.err;
  }
  const BatchResult off = WithConfig("verbose = no\n", {"-o", "-", cut});
  EXPECT_EQ(off.err.find("not read as records"), std::string::npos) << off.err;
}

// Each fault ends the run with status 2 before anything is read, in one line
// that names the file and the line; "secret" stands for a password that must
// not show.
TEST_F(BatchConfigTest, FaultsNameTheFileAndTheLineButNotItsText) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"fields = date\nfrobnicate = secret\n", "line 2: unknown key frobnicate"},
      {"# comment\n\ndatabase secret\n", "line 3: expected KEY = VALUE"},
      {"= secret\n", "line 1: expected KEY = VALUE"},
      {"data base = secret\n", "line 1: expected KEY = VALUE"},
      {"--database = secret\n", "line 1: write the key --database without its dashes"},
      {"D = secret\n", "line 1: unknown key D"},
      {"INPUT = secret\n", "line 1: unknown key INPUT"},
      {"help = yes\n", "line 1: help cannot be set in a configuration file"},
      {"version = yes\n", "line 1: version cannot be set in a configuration file"},
      {"config = secret\n", "line 1: config cannot be set in a configuration file"},
      {"fields = date\n\nfields = secret\n", "line 3: fields is set twice, first on line 1"},
  };
  for (const Case& c : cases) {
    const BatchResult result = WithConfig(c.text, {"-o", "-", input_});
    EXPECT_EQ(result.exit_status, 2) << c.text;
    EXPECT_EQ(result.err, "varnel-batch: " + config_ + ": " + c.error + "\n") << c.text;
    EXPECT_EQ(result.out, "") << c.text;
  }
}

TEST_F(BatchConfigTest, AFileThatCannotBeReadIsNamedWithTheReason) {
  const std::string missing = dir_ / "missing.conf";
  const BatchResult gone =
      testing::RunBatch(VARNEL_BATCH_PATH, {"--config", missing, input_}, dir_);
  EXPECT_EQ(gone.exit_status, 2);
  EXPECT_EQ(gone.err, "varnel-batch: cannot read the configuration file " + missing +
                          ": No such file or directory\n");
  const BatchResult folder =
      testing::RunBatch(VARNEL_BATCH_PATH, {"--config", dir_.path(), input_}, dir_);
  EXPECT_EQ(folder.exit_status, 2);
  EXPECT_EQ(folder.err, "varnel-batch: cannot read the configuration file " + dir_.path() +
                            ": is a directory\n");
}

TEST_F(BatchConfigTest, ValuesAreCheckedAsOnTheCommandLine) {
  const BatchResult empty_database = WithConfig("database =\n", {input_});
  EXPECT_EQ(empty_database.exit_status, 2);
  EXPECT_TRUE(
      empty_database.err.starts_with("varnel-batch: --database: an empty TARGET names no file\n"))
      << empty_database.err;
  const BatchResult needs = WithConfig("interval = 5\n", {"-o", "-", input_});
  EXPECT_EQ(needs.exit_status, 2);
  EXPECT_NE(needs.err.find("--interval requires --watch"), std::string::npos) << needs.err;
  const BatchResult excluded = WithConfig("output = out.txt\n", {"-s", dir_.path(), input_});
  EXPECT_EQ(excluded.exit_status, 2);
  EXPECT_NE(excluded.err.find("excludes"), std::string::npos) << excluded.err;
}

}  // namespace
}  // namespace varnel
