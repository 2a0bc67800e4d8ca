// Tests of the input walker: headers or none, tags cut by characters, short and
// damaged files, the bytes passed over, and walks that end.
#include "billing/input_walker.h"

#include <gtest/gtest.h>

#include <random>

#include "billing/billing_file.h"
#include "billing/memory_stream.h"

namespace varnel {
namespace {

using testing::BillingFile;
using testing::Bytes;
using testing::CallFields;

// Sets just the number and clock that the expected events show; the other fields keep the defaults
// of CallFields. The default hour of 9 leaves the date on the tag's own day.
CallFields Call(std::string called, std::array<std::uint8_t, 3> clock = {9, 0, 0}) {
  CallFields fields;
  fields.called = std::move(called);
  fields.clock = clock;
  return fields;
}

// What the walker told its caller, one line an event.
struct Walk {
  std::vector<std::string> events;
  int records = 0;
};

// The default name carries the tag 1501 in its sixth to ninth characters. A date of 2004/01/15 in
// the tests below therefore means the tag came from the name and not from a header.
Walk WalkBytes(const Bytes& bytes, std::string_view name = "TGCBR1501.DAT",
               AreaCodeOption area_code = {}) {
  Walk walk;
  MemoryStream stream(bytes);
  RecordValues values;
  // A fixed year keeps the expected dates the same whenever the tests run.
  const WalkOptions options{area_code, [] { return 2004; }};
  const Status status = WalkInputFile(
      stream, name, options, values,
      [&](std::string_view tag) {
        // Copied into strings, so the events stay readable after the walk whatever becomes of the
        // walker's buffers.
        walk.events.push_back("section " + std::string(tag));
        return true;
      },
      [&](const RecordValues& v) {
        ++walk.records;
        walk.events.push_back(std::string(v[FieldId::kCalledNumber].Text()) + " " +
                              std::string(v[FieldId::kDate].Text()) + " " +
                              std::string(v[FieldId::kTime].Text()));
        return true;
      });
  // Checked for damaged and cut files too: bad content ends or redirects a walk but is not an
  // error of the stream.
  EXPECT_TRUE(status.ok());
  return walk;
}

using Events = std::vector<std::string>;

TEST(InputWalkerTest, OneHeaderAndRecordsEachHandedOverOnce) {
  BillingFile file;
  file.Header("1507").Record(Call("111")).Record(Call("222")).Record(Call("333"));
  ASSERT_EQ(file.size(), 90u + 3 * 48);
  EXPECT_EQ(WalkBytes(file.bytes()).events,
            (Events{"section 1507", "111 2004/07/15 09:00:00", "222 2004/07/15 09:00:00",
                    "333 2004/07/15 09:00:00"}));
}

TEST(InputWalkerTest, HeaderAloneGivesAnEmptySection) {
  BillingFile file;
  file.Header("1507");
  EXPECT_EQ(WalkBytes(file.bytes()).events, (Events{"section 1507"}));
}

// The tag is day then month. In the second section 333 comes at hour 21 before any record of hour
// 19, so it is dated 07/15, the day before the tag 1607; 444 at hour 19 brings 07/16, and 555
// keeps it. Had the hour 19 seen in the first section been carried over, 333 would be dated 07/16.
TEST(InputWalkerTest, SecondHeaderFoundByItsMarkerResetsHour19) {
  BillingFile file;
  file.Header("1507")
      .Record(Call("111", {19, 5, 9}))
      .Record(Call("222", {21, 0, 0}))
      .Header("1607")
      .Record(Call("333", {21, 0, 0}))
      .Record(Call("444", {19, 0, 0}))
      .Record(Call("555", {22, 0, 0}));
  EXPECT_EQ(
      WalkBytes(file.bytes()).events,
      (Events{"section 1507", "111 2004/07/15 19:05:09", "222 2004/07/15 21:00:00", "section 1607",
              "333 2004/07/15 21:00:00", "444 2004/07/16 19:00:00", "555 2004/07/16 22:00:00"}));
}

// No record lies between the headers, yet the first one must still be told as a section of its
// own.
TEST(InputWalkerTest, HeaderFollowedByHeaderStartsBothSections) {
  BillingFile file;
  file.Header("1401").Header("1501").Record(Call("111"));
  EXPECT_EQ(WalkBytes(file.bytes()).events,
            (Events{"section 1401", "section 1501", "111 2004/01/15 09:00:00"}));
}

TEST(InputWalkerTest, HeaderlessFileTakesItsTagFromTheName) {
  // Offsets 81 to 84 lie in the second record's reserved bytes: two digits,
  // then a byte that is not one.
  BillingFile file;
  CallFields second = Call("222");
  second.calling = "";
  file.Record(Call("111")).Record(second).Record(Call("333"));
  // Offset 81 is byte 33 of the second record, and 82 and 83 fall in its units count at bytes 34
  // to 37, so the number and clock shown in the events are not touched.
  file.SetByte(81, '3').SetByte(82, '1').SetByte(83, 0xFF);
  EXPECT_EQ(WalkBytes(file.bytes(), "TGCBR0208.DAT").events,
            (Events{"section 0208", "111 2004/08/02 09:00:00", "222 2004/08/02 09:00:00",
                    "333 2004/08/02 09:00:00"}));
}

#ifndef _WIN32
// A name's characters, not its bytes, give the tag: a letter of several
// bytes is never cut in two, and bytes that are no UTF-8 count one each.
TEST(InputWalkerTest, HeaderlessTagIsCutByCharacters) {
  BillingFile file;
  file.Records(1, Call("111"));
  // The tag is four characters after the first five. In the first name the two-byte letter counts
  // as one of the five, leaving 1501; in the second it opens the tag, which ends at 150. In the
  // last, FF and the lone C3 count one each, so B, C and D complete the five and the tag is E150.
  // The split literals keep a hex escape from swallowing the letters B to E or the digits after
  // it.
  const struct {
    const char* name;
    const char* section;
    const char* date;
  } cases[] = {
      {"\xC3\x84"
       "BCDE1501.dat",
       "section 1501", "2004/01/15"},
      {"TGCBR\xC3\xA9"
       "1501",
       "section \xC3\xA9"
       "150",
       "2004/50/\xC3\xA9"
       "1"},
      {"ABCDE\xC3\xA9\xC3\xA8\xE2\x82\xAC\xF0\x9F\x93\x9E.dat",
       "section \xC3\xA9\xC3\xA8\xE2\x82\xAC\xF0\x9F\x93\x9E",
       "2004/\xE2\x82\xAC\xF0\x9F\x93\x9E/\xC3\xA9\xC3\xA8"},
      {"\xFF\xC3"
       "BCDE1501",
       "section E150", "2004/50/E1"},
  };
  for (const auto& c : cases) {
    const Walk walk = WalkBytes(file.bytes(), c.name);
    // Stops this test before the indexing below could run past the end of the events.
    ASSERT_EQ(walk.events.size(), 2u) << c.name;
    EXPECT_EQ(walk.events[0], c.section);
    EXPECT_EQ(walk.events[1], std::string("111 ") + c.date + " 09:00:00");
  }
}
#endif

// The day is the tag's first two characters and the month its last two, so in a short tag they
// overlap: "15" serves as both, as does "1", and an empty tag leaves both empty. None of this is
// checked against a calendar.
TEST(InputWalkerTest, ShortNamesGiveShortTags) {
  BillingFile file;
  file.Records(2, Call("111"));
  const struct {
    const char* name;
    const char* section;
    const char* date;
  } cases[] = {{"TGCBR15", "section 15", "2004/15/15"},
               {"ABCDE", "section ", "2004//"},
               {"TGCBR1", "section 1", "2004/1/1"},
               {"", "section ", "2004//"}};
  for (const auto& c : cases) {
    const Walk walk = WalkBytes(file.bytes(), c.name);
    ASSERT_EQ(walk.events.size(), 3u) << c.name;
    EXPECT_EQ(walk.events[0], c.section);
    EXPECT_EQ(walk.events[1], std::string("111 ") + c.date + " 09:00:00");
  }
}

TEST(InputWalkerTest, TruncatedLastRecordIsNoRecord) {
  BillingFile file;
  file.Header("1507").Records(3, Call("111")).TruncateBy(1);
  EXPECT_EQ(WalkBytes(file.bytes()).records, 2);
  // The first cut left 47 bytes of the third record; this one leaves a single byte, so both ends
  // of the range of partial records are tried.
  file.TruncateBy(46);
  EXPECT_EQ(WalkBytes(file.bytes()).records, 2);
}

TEST(InputWalkerTest, ShortFilesEndTheWalk) {
  // The sizes sit on either side of each limit: 48 bytes for a record, 85 for a header's tag,
  // whose last byte is at offset 84, and 90 for a whole header.
  for (std::size_t size : {0, 1, 47, 48, 60, 84, 85, 89, 90}) {
    BillingFile file;
    file.Header("1507").Record(Call("111"));
    // The full file is 138 bytes, so this cuts it to exactly `size`; for 0 the walk still has to
    // report a section.
    file.TruncateBy(file.size() - size);
    const Walk walk = WalkBytes(file.bytes());
    // Fewer than 85 bytes hold no tag: the name's tag, and the bytes from the
    // start read as records (the marker stops the first of them).
    const std::string section = size < 85 ? "section 1501" : "section 1507";
    EXPECT_EQ(walk.events.front(), section) << size;
    EXPECT_EQ(walk.records, 0) << size;
  }
}

TEST(InputWalkerTest, BadTagOnFirstHeaderReadsTheFileFromItsStart) {
  BillingFile file;
  file.Header("15x7").Record(Call("111"));
  // The first read lands on the header's own marker and scans it again, now
  // as a later header: its tag comes from the name and its records follow it.
  EXPECT_EQ(WalkBytes(file.bytes()).events,
            (Events{"section 1501", "section 1501", "111 2004/01/15 09:00:00"}));
}

// The name's tag stands in for the damaged header only: 222 is dated 2004/01/15, and the next good
// header brings back a date of its own, 2004/07/17.
TEST(InputWalkerTest, BadTagOnLaterHeaderTakesTheNameAndGoesOn) {
  BillingFile file;
  file.Header("1507")
      .Record(Call("111"))
      .Header("1x07")
      .Record(Call("222"))
      .Header("1707")
      .Record(Call("333"));
  EXPECT_EQ(WalkBytes(file.bytes()).events,
            (Events{"section 1507", "111 2004/07/15 09:00:00", "section 1501",
                    "222 2004/01/15 09:00:00", "section 1707", "333 2004/07/17 09:00:00"}));
}

// The cut leaves 60 bytes of the second header, too few to reach its tag at offset 81. The section
// is still announced, under the name's tag, and the walk ends with no record in it.
TEST(InputWalkerTest, TruncatedLaterHeaderEnds) {
  BillingFile file;
  file.Header("1507").Record(Call("111")).Header("1607").TruncateBy(30);
  EXPECT_EQ(WalkBytes(file.bytes()).events,
            (Events{"section 1507", "111 2004/07/15 09:00:00", "section 1501"}));
}

class ListingReporter final : public WalkReporter {
 public:
  // Puts each report into one line of text, so a whole walk's reports can be compared as a list.
  void Unread(std::uint64_t bytes, std::uint64_t offset, std::string_view reason) override {
    reports.push_back(std::to_string(bytes) + " at " + std::to_string(offset) + " (" +
                      std::string(reason) + ")");
  }
  std::vector<std::string> reports;
};

TEST(InputWalkerTest, TellsTheReporterOfTheBytesItPassesOver) {
  // The offsets follow from 90 bytes a header and 48 a record. Three records less 38 bytes make
  // 196, and two whole ones end at 186, leaving 10; a second header after one record starts at 90
  // + 48 = 138. A file read to its last byte reports nothing.
  const struct {
    BillingFile file;
    Events reports;
  } cases[] = {
      {BillingFile().Header("1507").Records(2), {}},
      {BillingFile().Header("1507").Records(3).TruncateBy(38),
       {"10 at 186 (a tail shorter than a record)"}},
      {BillingFile().Header("1507").Record().Header("1607").TruncateBy(30),
       {"60 at 138 (a header cut off by the end of the file)"}},
      {BillingFile().Header("1507").Record().Header("1x07").Record(),
       {"90 at 138 (a header without a day and month)"}},
      // Read from its start, the file meets its own header as a later one.
      {BillingFile().Header("15x7").Record(), {"90 at 0 (a header without a day and month)"}},
  };
  for (const auto& c : cases) {
    MemoryStream stream(c.file.bytes());
    RecordValues values;
    ListingReporter reporter;
    // The options hold only a pointer to the reporter, so it has to outlive the walk.
    const WalkOptions options{{}, [] { return 2004; }, &reporter};
    EXPECT_TRUE(WalkInputFile(
                    stream, "TGCBR1501.DAT", options, values, [](std::string_view) { return true; },
                    [](const RecordValues&) { return true; })
                    .ok());
    EXPECT_EQ(reporter.reports, c.reports) << c.file.size();
  }
}

TEST(InputWalkerTest, ActionsEndTheWalk) {
  BillingFile file;
  file.Header("1507").Records(5, Call("111"));
  MemoryStream stream(file.bytes());
  RecordValues values;
  int records = 0;
  EXPECT_TRUE(WalkInputFile(
                  stream, "x", {{}, [] { return 2004; }}, values,
                  [](std::string_view) { return true; },
                  [&](const RecordValues&) { return ++records < 2; })
                  .ok());
  EXPECT_EQ(records, 2);
}

TEST(InputWalkerTest, YearIsAskedAtEverySectionStart) {
  BillingFile file;
  file.Header("3112").Record(Call("111")).Header("0101").Record(Call("222"));
  MemoryStream stream(file.bytes());
  RecordValues values;
  int year = 2025;
  std::vector<std::string> dates;
  // The year moves on by one with each call, so the dates show when it was asked: once at each
  // section start gives 2025 and then 2026. Asked once a file, the second record would be dated
  // 2025/01/01, and any extra call would show as a later year.
  EXPECT_TRUE(WalkInputFile(
                  stream, "x", {{}, [&] { return year++; }}, values,
                  [](std::string_view) { return true; },
                  [&](const RecordValues& v) {
                    dates.emplace_back(v[FieldId::kDate].Text());
                    return true;
                  })
                  .ok());
  EXPECT_EQ(dates, (std::vector<std::string>{"2025/12/31", "2026/01/01"}));
}

TEST(InputWalkerTest, BlocksLargerThanOneReadWalkAcrossTheirSeams) {
  BillingFile file;
  const int kRecords = 50000;  // more than one read block
  file.Header("1507").Records(kRecords, Call("111")).Header("1607").Records(3, Call("222"));
  const Walk walk = WalkBytes(file.bytes());
  EXPECT_EQ(walk.records, kRecords + 3);
  // Event 0 is the first section and events 1 to 50000 are its records, so the second header must
  // come at 50001; a record lost or doubled at a seam would shift it.
  EXPECT_EQ(walk.events[kRecords + 1], "section 1607");
}

TEST(InputWalkerTest, RandomBytesAlwaysEnd) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    Bytes bytes(random() % 2000);
    // About one byte in three is drawn from 0x30 to 0x37, which takes in both marker bytes, so
    // markers and digit tags turn up far more often than in evenly random bytes.
    for (auto& b : bytes)
      b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0x30 + random() % 8 : random());
    const Walk walk = WalkBytes(bytes, "TGCBR1501");
    // Each record needs 48 bytes of its own, so 1999 bytes allow 41 at most; a walk that went back
    // over records it had handed out could break this bound.
    EXPECT_LE(static_cast<std::size_t>(walk.records), bytes.size() / 48);
  }
}

}  // namespace
}  // namespace varnel
