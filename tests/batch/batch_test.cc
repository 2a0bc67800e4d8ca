// Tests of the batch tool's command line: options that reach the run, where the
// summary and messages go, exit statuses, and --help in 80 columns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "billing/billing_file.h"
#include "platform/paths.h"
#include "platform/scratch_dir.h"

namespace varnel {
namespace {

using testing::BatchResult;
using testing::BillingFile;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

using Args = std::vector<std::string>;

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the time is set, so the remaining columns of kLineAfterYear are the defaults of
    // CallFields. A change to those defaults breaks the expected lines here.
    testing::CallFields fields;
    fields.clock = {9, 0, 0};
    input_ = dir_ / "TGCBR1501.DAT";
    // The header 1501 is day 15 of month 01, which is why the expected line goes on with /01/15
    // after the year.
    WriteFile(input_, BillingFile().Header("1501").Record(fields).bytes());
  }

  BatchResult Batch(const Args& args) { return testing::RunBatch(VARNEL_BATCH_PATH, args, dir_); }

  ScratchDir dir_;
  std::string input_;
  // The year of a section's date is today's, so lines are compared from
  // their fifth character on.
  const std::string kLineAfterYear = "/01/15,09:00:00,23456,9841234560,125,3,101,17\r\n";
};

TEST_F(BatchTest, ChecksGoToStandardErrorWithStatusTwo) {
  // Both the fields and the inputs are missing here, and the message is about the input: that
  // check comes first. The second run has an input, and so reaches the check of the fields.
  const BatchResult none = Batch({"-f", ""});
  EXPECT_EQ(none.exit_status, 2);
  EXPECT_EQ(none.err, "Please select atleast one input File to proceed\n");
  const BatchResult no_fields = Batch({"-f", "", input_});
  EXPECT_EQ(no_fields.exit_status, 2);
  EXPECT_EQ(no_fields.err, "Please select atleast one Option to print\n");
}

TEST_F(BatchTest, VerboseTellsOfUnreadBytesOnStandardErrorOnly) {
  const std::string cut = dir_ / "TGCBR1601.DAT";
  // The cut takes 40 bytes off the second record and leaves 8, so a record is 48 bytes long. The
  // first one ends at offset 138, where the unread tail begins.
  WriteFile(cut, BillingFile().Header("1601").Records(2).TruncateBy(40).bytes());
  // This run is quiet only in lacking -v; it does not pass --quiet, so its summary is still
  // printed.
  const BatchResult quiet = Batch({"-o", "-", "-f", "called", cut});
  const BatchResult verbose = Batch({"-v", "-o", "-", "-f", "called", cut});
  EXPECT_EQ(verbose.exit_status, 0);
  EXPECT_EQ(verbose.out, quiet.out);
  EXPECT_EQ(verbose.out, "9841234560\r\n");
  // The note on the unread bytes comes before the summary, and the run still ends with status 0: a
  // cut tail is not an error.
  EXPECT_TRUE(verbose.err.starts_with(cut + ": 8 bytes at offset 138 not read as records (a tail "
                                            "shorter than a record)\n1 Records Written"))
      << verbose.err;
  EXPECT_TRUE(quiet.err.starts_with("1 Records Written")) << quiet.err;
}

TEST_F(BatchTest, SummaryOnStandardOutput) {
  const std::string out = dir_ / "out.txt";
  const BatchResult result = Batch({"-o", out, input_});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(result.out.starts_with("1 Records Written from 1 File in 0 Minutes and "))
      << result.out;
  EXPECT_EQ(result.err, "");
  // The first four characters are the year, which depends on the day the test runs.
  EXPECT_EQ(ReadFile(out).substr(4), kLineAfterYear);
}

TEST_F(BatchTest, LinesOnStandardOutputPutTheSummaryOnStandardError) {
  // The fields are asked for as called,time but come out with the time first: the list chooses
  // columns and does not order them. With the lines on standard output, the summary has to move to
  // standard error to keep them clean for a pipe.
  const BatchResult result = Batch({"-o", "-", "-f", "called,time", "-d", "|", input_});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "09:00:00|9841234560\r\n");
  EXPECT_TRUE(result.err.starts_with("1 Records Written from 1 File in ")) << result.err;
}

TEST_F(BatchTest, OptionsReachTheRun) {
  // With -w the column is filled up with blanks, and the area code counts as part of the number
  // before the filling.
  EXPECT_EQ(Batch({"-o", "-", "-w", "-f", "calling", "-a", "4565", input_}).out,
            "456523456            \r\n");
  // A filter that matches nothing gives no lines and a summary of 0 records. The next run, with
  // og=101, shows that the same filter lets the record through when the value is right.
  const BatchResult filtered = Batch({"-o", "-", "-f", "og", "-F", "og=12", input_});
  EXPECT_EQ(filtered.out, "");
  EXPECT_TRUE(filtered.err.starts_with("0 Records Written")) << filtered.err;
  EXPECT_EQ(Batch({"-o", "-", "-f", "og", "-F", "og=101", input_}).out, "101\r\n");
  // An empty delimiter is valid and joins the columns directly: units 3 and group 101 give 3101.
  EXPECT_EQ(Batch({"-o", "-", "-f", "units,og", "-d", "", input_}).out, "3101\r\n");
}

TEST_F(BatchTest, PerSectionDirectory) {
  const BatchResult result = Batch({"-s", dir_.path(), "-f", "units", input_});
  EXPECT_EQ(result.exit_status, 0);
  // The file's name is made from the section, 1501, and not from the name of the input.
  EXPECT_EQ(ReadFile(dir_ / "tgcbr1501.txt"), "3\r\n");
}

std::size_t LineCount(const std::string& text) {
  // Line ends are counted, so a last line without one would not be included.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// How the command line ends: the exit status, the lines on standard error
// and one of them, and what reaches standard output when that matters.
TEST_F(BatchTest, CommandLineCases) {
  const std::string empty = dir_ / "TGCBR1601.DAT";
  WriteFile(empty, {});
  // The err_has text may stand anywhere in standard error, and an empty one matches whatever is
  // there. The number of lines is checked apart, so an additional message fails the case even when
  // the expected one is present.
  struct Case {
    Args args;
    int status;
    std::size_t err_lines;
    std::string err_has;
    std::optional<std::string> out;
    bool stdin_input = false;  // standard input is input_
    bool stdin_piped = false;
  };
  // Status 2 is a command line that is refused, with nothing on standard output; most of these
  // print the message and a hint. Status 1 is an input that cannot be read, with the message and
  // the summary. Status 0 has the summary and perhaps a warning. Only a bare "-" stands for a
  // stream: a path that ends in "/-" is a file. When "-" is named twice, the second reading finds
  // the stream used up and warns that it is empty.
  const Case cases[] = {
      {{"--bogus", input_}, 2, 2, "--bogus", ""},
      {{"-F", "nothing=1", input_}, 2, 2, "--filter", ""},
      {{"-F", "calling", input_}, 2, 2, "--filter", ""},
      {{"-o", "x.txt", "-s", dir_.path(), input_}, 2, 2, "excludes", ""},
      {{"-f", "date,weekday", input_}, 2, 2, "weekday", ""},
      {{"-f"}, 2, 2, "--fields", ""},
      {{"-o", "", input_}, 2, 2, "--output", ""},
      {{"-s", "", input_}, 2, 2, "--per-section", ""},
      {{"--output=", input_}, 2, 2, "--output", ""},
      {{"--per-section=", input_}, 2, 2, "--per-section", ""},
      {{"-D", "", input_}, 2, 2, "--database: an empty TARGET names no file", ""},
      {{"--database=", input_}, 2, 2, "--database: an empty TARGET names no file", ""},
      {{"--totals", "", input_}, 2, 2, "--totals: an empty FILE.csv names no file", ""},
      {{"--report=", input_}, 2, 2, "--report: an empty FILE.html names no file", ""},
      {{"-D", "x.db", "--watch", ""}, 2, 2, "--watch: an empty DIR names no file", ""},
      {{"-D", "-", input_}, 2, 2, "--database: - would be standard output", ""},
      {{"-o", "-", "--totals", "-", input_}, 2, 2, "--totals: - would be standard output", ""},
      {{"--totals", "-", "--report", "-", input_},
       2,
       2,
       "--report: - would be standard output, which --totals writes already",
       ""},
      {{"--totals", "-", input_},
       0,
       1,
       "1 Records",
       "calling_number,calls,duration_s,units\r\n23456,1,125,3\r\n"},
      {{"--flags", "-", input_},
       0,
       1,
       "1 Records",
       "rule,calling_number,first_call,last_call,calls,duration_s,units,detail\r\n"},
      {{"--flags", "-", "--trunks", "-", input_},
       2,
       2,
       "--trunks: - would be standard output, which --flags writes already",
       ""},
      {{"-o", "-", "-f", "units", "--totals", dir_ / "t.csv", "--report", dir_ / "-", input_},
       0,
       1,
       "1 Records",
       "3\r\n"},
      {{"--version"}, 0, 0, "", "varnel-batch 1.0.0\n"},
      {{"-f", ""}, 2, 1, "atleast one input File", ""},
      // "--delimiter=" is the empty delimiter, not the "-f" after it.
      {{"-o", "-", "--delimiter=", "-f", "units,og", input_}, 0, 1, "1 Records", "3101\r\n"},
      {{"-o", "-", "--delimiter", "", "-f", "units,og", input_}, 0, 1, "1 Records", "3101\r\n"},
      {{"-o", "-", "-f", "units", "-"}, 0, 1, "1 Records", "3\r\n", true},
      {{"-o", "-", "-f", "units", "-"}, 0, 1, "1 Records", "3\r\n", true, true},
      {{"-o", "-", "-f", "units", "/dev/stdin"}, 0, 1, "1 Records", "3\r\n", true, true},
      {{"-o", "-", "-f", "units", "-", "-"},
       0,
       2,
       "input file standard input is empty",
       "3\r\n",
       true,
       true},
      {{"-o", "-", "-f", "units", "--", "-"}, 0, 1, "1 Records", "3\r\n", true},
      {{"-o", "-", dir_.path()}, 1, 2, ": not a regular file", ""},
      {{"-o", "-", "/dev/null"}, 1, 2, "/dev/null: not a regular file", ""},
      {{"-o", "-", "-"}, 1, 2, "standard input: not a regular file", ""},
      {{"-o", "-", "-f", "units", empty, input_},
       0,
       2,
       "Warning: input file " + empty + " is empty",
       "3\r\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " '" + arg + "'";
    testing::BatchStreams streams;
    // Standard input is redirected only for the cases that read it; the others keep the default of
    // BatchStreams.
    if (c.stdin_input) streams.stdin_from = input_;
    streams.stdin_piped = c.stdin_piped;
    const BatchResult result = testing::RunBatch(VARNEL_BATCH_PATH, c.args, dir_, streams);
    EXPECT_EQ(result.exit_status, c.status) << shown << "\n" << result.err;
    EXPECT_EQ(LineCount(result.err), c.err_lines) << shown << "\n" << result.err;
    EXPECT_NE(result.err.find(c.err_has), std::string::npos) << shown << "\n" << result.err;
    if (c.status == 2) {
      // The hint to run --help comes with the two-line errors. The checks with a message of their
      // own, such as the one for no input file, print one line without it.
      EXPECT_TRUE(result.err.ends_with(
          c.err_lines == 2 ? "\nRun with --help for more information.\n" : "\n"))
          << shown << "\n"
          << result.err;
    }
    if (c.out) {
      EXPECT_EQ(result.out, *c.out) << shown;
    }
  }
}

TEST_F(BatchTest, FifoIsReadToItsEnd) {
  const std::string fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer has to run in the background: opening a FIFO waits for the other end, so without
  // the "&" this call would never return and the reader below would not start.
  const std::string command = "cat '" + input_ + "' > '" + fifo + "' &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const BatchResult result = Batch({"-o", "-", "-f", "units", fifo});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "3\r\n");
}

TEST_F(BatchTest, UnreadableInputGivesStatusOneAfterTheSummary) {
  // The missing file stands between two good ones, to show that the run goes on after it. Both
  // good inputs give their line, and the summary counts 3 files although only 2 gave records.
  const BatchResult result = Batch({"-o", "-", "-f", "units", input_, dir_ / "gone.dat", input_});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "3\r\n3\r\n");
  EXPECT_NE(result.err.find("gone.dat"), std::string::npos);
  EXPECT_NE(result.err.find("2 Records Written from 3 Files"), std::string::npos) << result.err;
}

TEST_F(BatchTest, HelpFitsEightyColumnsInItsGroups) {
  const BatchResult help = Batch({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: varnel-batch [OPTION]... [INPUT...]\n")) << help.out;
  std::size_t start = 0;
  while (start < help.out.size()) {
    const std::size_t end = help.out.find('\n', start);
    // Each line must end with a line end, the last one too; otherwise the step to the next start
    // would go wrong.
    ASSERT_NE(end, std::string::npos);
    // The width is counted in bytes without the line end, so a line of exactly 80 passes.
    EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
    start = end + 1;
  }
  std::size_t last = 0;
  for (const char* heading :
       {"\nInput:\n  INPUT...", "\nOutput:\n  -o, --output=PATH", "\nFields:\n  -f, --fields=LIST",
        "\nFilter:\n  -F, --filter=FIELD=TEXT", "\nOther:\n"}) {
    const std::size_t at = help.out.find(heading);
    EXPECT_NE(at, std::string::npos) << heading;
    // Each heading must come after the one before it, which checks the order of the groups as well
    // as their presence.
    EXPECT_GT(at, last) << heading;
    last = at;
  }
  EXPECT_NE(help.out.find("-s, --per-section=DIR"), std::string::npos);
}

// Runs of spaces and line ends as one space, none at either end.
std::string Collapsed(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n';
    // A blank is dropped at the start or after another blank, so "  a \n b" becomes "a b".
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  // The loop leaves at most one blank at the end, so removing one is enough.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The exit statuses end --help, and with it the man page, in the README's
// words, under a heading of their own.
TEST_F(BatchTest, HelpTellsTheExitStatusesOfTheReadme) {
  const std::string source = VARNEL_SOURCE_DIR;
  const std::string readme = Collapsed(ReadFile(source + "/README.md"));
  const std::size_t start = readme.find("Exit status: ");
  // If the opening words are not found, start is npos and this search fails too, so the one
  // assertion on end covers both.
  const std::size_t end = readme.find(" went away.", start);
  ASSERT_NE(end, std::string::npos);
  // The text " went away." is 11 characters long, so adding 11 keeps the closing words and the
  // full stop.
  std::string statuses = readme.substr(start, end + 11 - start);
  // The README marks code with backticks, which the help text does not have.
  std::erase(statuses, '`');
  EXPECT_TRUE(statuses.find("128 + the signal") != std::string::npos) << statuses;

  const BatchResult help = Batch({"--help"});
  const std::string footer = Collapsed(help.out);
  // Both texts are collapsed because they break their lines at different places. Comparing the end
  // of the help also makes sure that nothing follows the exit statuses.
  EXPECT_TRUE(footer.ends_with(" " + statuses)) << footer;

  // The text as printed is searched here, since collapsing would hide a missing line break after
  // the heading or a missing indent.
  EXPECT_NE(help.out.find("\nExit status:\n  0 when every record was written; "), std::string::npos)
      << help.out;
}

}  // namespace
}  // namespace varnel
