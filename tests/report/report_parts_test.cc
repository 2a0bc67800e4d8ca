// Tests of the report's parts: number keys, the sharded tables counted by
// several threads, the calls in progress, charts and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "billing/field_decoders.h"
#include "report/call_time.h"
#include "report/concurrent_calls.h"
#include "report/html_text.h"
#include "report/number_key.h"
#include "report/number_totals.h"

namespace varnel {
namespace {

TEST(NumberKeyTest, PacksNumbersThatSortAsTheirTexts) {
  // The list stands in the byte order of the texts: "00" before "01" before "1", and "1B" after
  // "19" because B follows 9 in ASCII. The empty text is a number here too, and its key must not
  // look like an empty slot.
  const std::vector<std::string> numbers = {
      "",  "0",          "00", "01", "1", "19", "1B", "1E", "4565123456789012345678901234567",
      "9", "9841234560", "E"};
  std::vector<NumberKey> keys;
  for (const std::string& number : numbers) {
    const auto key = PackNumber(number);
    ASSERT_TRUE(key) << number;
    EXPECT_FALSE(key->empty_slot()) << number;
    EXPECT_EQ(UnpackNumber(*key), number);
    keys.push_back(*key);
  }
  // The list itself is checked first, since sorted keys would prove nothing if the texts were out
  // of order.
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // In sorted keys equal ones would be neighbours, so this one pass shows that no two texts, such
  // as "0" and "00", share a key.
  EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end()) == keys.end());
}

// The word-at-a-time packing of short numbers against the plain one: every
// length, and a character that is no digit at every place of each.
TEST(NumberKeyTest, PacksEveryLengthAsEachCharacterDoes) {
  // These are 32 digits, one more than the longest number packed above, so the sizes run over the
  // limit and both ways must refuse at the same length.
  const std::string digits = "98412345607512039876543210456512";
  for (std::size_t size = 0; size <= digits.size(); ++size) {
    std::vector<std::string> texts = {digits.substr(0, size)};
    for (std::size_t at = 0; at < size; ++at) {
      // B and E are characters that pack. '/' and ':' lie just outside '0' to '9' in ASCII, and
      // 0xB9 is '9' with the high bit set, which a test of the low bits alone would let through.
      for (const char other : {'B', 'E', 'A', '/', ':', '\0', '\xB9'}) {
        std::string text = digits.substr(0, size);
        text[at] = other;
        texts.push_back(text);
      }
    }
    for (const std::string& text : texts) {
      const auto packed = PackNumber(text);
      const auto expected = PackEachCharacter(text);
      ASSERT_EQ(packed.has_value(), expected.has_value()) << text;
      if (packed) {
        EXPECT_EQ(*packed, *expected) << text;
      }
    }
  }
}

TEST(NumberKeyTest, LeavesOtherTextsToBeCountedAsText) {
  // The last text has 32 digits, one too many; each of the others has a single character that does
  // not pack, lower-case b among them.
  for (const std::string_view text :
       {"12A4", "4,5", "12 3", "b12", "45651234567890123456789012345678"}) {
    EXPECT_FALSE(PackNumber(text)) << text;
  }
}

// A record's digit bytes keyed straight against their decoded text packed:
// plain numbers of every length, with A or 0 for 0 and a closing F or not, must
// take the quick way; any bytes at all must never give another key.
TEST(NumberKeyTest, KeysDigitBytesAsTheirDecodedText) {
  using Digits = std::array<std::uint8_t, 10>;
  // A key of 0 means the quick way declined, which is no failure here. Any other key must equal
  // the high word of the packed text, and that text must have a short key. The result tells
  // whether the quick way was taken.
  const auto check = [](const Digits& bytes) {
    const std::uint64_t key = ShortKeyOfDigits(bytes);
    const DigitText text = DecodeDigits(bytes);
    const auto packed = PackNumber(text.view());
    if (key != 0) {
      EXPECT_TRUE(packed && IsShortNumberKey(*packed) && packed->high == key) << text.view();
    }
    return key != 0;
  };
  // The zeros stand at places 9 and 14, one in a low half-byte and one in a high one. The first is
  // written as 0 or A by turns, the second always as A.
  const std::string digits = "9841234560751203";
  for (std::size_t size = 1; size <= digits.size(); ++size) {
    for (const bool zero_as_a : {false, true}) {
      Digits bytes;
      // Half-bytes past the last digit stay F: the three digits 984 become 0x98, 0x4F and then
      // 0xFF to the end.
      bytes.fill(0xFF);
      for (std::size_t i = 0; i < size; ++i) {
        // A byte below 0x10 stands for its low half-byte alone: a first 0 is A.
        const bool as_a = digits[i] == '0' && (zero_as_a || i % 2 == 0);
        const int code = as_a ? 0xA : digits[i] - '0';
        std::uint8_t& byte = bytes[i / 2];
        // The high half is written first with F below it, and the next digit replaces that F: 9
        // gives 0x9F, then 8 makes it 0x98. An odd size so keeps its closing F.
        byte = static_cast<std::uint8_t>(i % 2 == 0 ? code << 4 | 0xF : (byte & 0xF0) | code);
      }
#if defined(__SSE2__)
      // Only with SSE2 must the quick way take these numbers. Elsewhere it may decline, but a key
      // it does give is still compared inside `check`.
      EXPECT_TRUE(check(bytes)) << size;
#else
      check(bytes);
#endif
    }
  }
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::array<std::uint8_t, 12> likely = {0x00, 0x05, 0x10, 0x12, 0x9A, 0xA0,
                                               0xAA, 0x1F, 0xF1, 0xFF, 0x1B, 0xB1};
  for (int round = 0; round < 200000; ++round) {
    Digits bytes;
    for (std::uint8_t& byte : bytes) {
      const unsigned pick = random();
      byte = pick % 3 == 0 ? static_cast<std::uint8_t>(pick >> 8) : likely[(pick >> 8) % 12];
      // About one byte in five is replaced by a digit twice over, such as 0x77, whatever was
      // picked before. The choices use different bits of `pick`, so the value does not simply
      // follow from the kind.
      if (pick % 5 == 0) byte = static_cast<std::uint8_t>(0x11 * ((pick >> 16) % 10));
    }
    // The result is dropped, because arbitrary bytes may be declined; what counts is the
    // comparison inside.
    check(bytes);
  }
}

TEST(CallTimeTest, TakesOnlyCalendarDatesAndTimesOfDay) {
  struct Case {
    std::string_view date;
    std::string_view time;
    std::optional<std::string_view> start;
  };
  // An absent start marks a date or time that must be refused: a day the month lacks, a field of
  // the wrong width, or a value past its range.
  const Case cases[] = {
      {"2026/07/15", "10:20:00", "2026/07/15 10:20:00"},
      {"2024/02/29", "23:59:59", "2024/02/29 23:59:59"},
      {"2026/02/29", "10:00:00", std::nullopt},
      {"2026/13/01", "10:00:00", std::nullopt},
      {"2026/ab/15", "10:00:00", std::nullopt},
      {"2026/7/15", "10:00:00", std::nullopt},
      {"2026/07/00", "10:00:00", std::nullopt},
      {"2026/07/15", "24:00:00", std::nullopt},
      {"2026/07/15", "255:59:59", std::nullopt},
      {"2026/07/15", "10:60:00", std::nullopt},
      {"2026/07/15", "10:00:60", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto start = CallStart(c.date, c.time);
    ASSERT_EQ(start.has_value(), c.start.has_value()) << c.date << " " << c.time;
    if (start) {
      EXPECT_EQ(MomentText(*start), *c.start);
    }
  }
  EXPECT_EQ(DayNumber("1970/01/01"), 0);
  EXPECT_EQ(DateText(*DayNumber("2004/03/01") - 1), "2004/02/29");
  // Hours do not wrap into days: 90061 is 25 * 3600 + 60 + 1.
  EXPECT_EQ(DurationText(90061), "25:01:01");
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(text, out);
  return out;
}

TEST(HtmlTextTest, EscapesMarkupAndMendsBrokenText) {
  // Each byte that belongs to no valid UTF-8 sequence becomes one U+FFFD (EF BF BD), so the
  // encoded surrogate ED A0 80 gives three; the control character 0x01 is replaced as well. Some
  // literals are split because a hex escape would otherwise take in the letters after it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"1507", "1507"},
      {"<a href='x'>&\"", "&lt;a href=&#39;x&#39;&gt;&amp;&quot;"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
      {"ab\xFF"
       "cd",
       "ab\xEF\xBF\xBD"
       "cd"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\x01"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(Escaped(text), escaped) << text;
}

TEST(ConcurrentCallsTest, CountsCallsInProgressSecondBySecond) {
  const std::int64_t day = *DayNumber("2026/07/15") * kSecondsPerDay;
  struct Case {
    std::string_view name;
    std::vector<CallSpan> calls;
    std::uint64_t peak;
    std::int64_t at;
  };
  // A call holds the seconds from its start up to, but not including, start + duration: 5 s from
  // day + 10 end with day + 14, so a call at day + 15 does not overlap. When a peak is reached
  // twice, as at day + 120 and day + 210, the first moment counts.
  const Case cases[] = {
      {"none", {}, 0, 0},
      {"calls of no duration take no second", {{day, 0}, {day, 0}}, 0, 0},
      {"a call ends before the next one starts", {{day + 10, 5}, {day + 15, 5}}, 1, day + 10},
      {"across midnight", {{day - 60, 120}, {day + 30, 10}}, 2, day + 30},
      {"the first second of the peak",
       {{day + 100, 50}, {day + 120, 10}, {day + 200, 50}, {day + 210, 10}},
       2,
       day + 120},
      {"the longest duration a record can give",
       {{day, 4278190}, {day + 4278189, 1}},
       2,
       day + 4278189},
      {"a call over days without changes",
       {{day, 10 * kSecondsPerDay}, {day + 5 * kSecondsPerDay + 7, 1}},
       2,
       day + 5 * kSecondsPerDay + 7},
  };
  for (const Case& c : cases) {
    ConcurrentCalls counts;
    for (const CallSpan& span : c.calls) counts.Add(span);
    const ConcurrencyPeak peak = counts.Peak();
    EXPECT_EQ(peak.calls, c.peak) << c.name;
    // Without a call in progress there is no moment to compare, and the 0 in `at` is a filler.
    if (c.peak > 0) {
      EXPECT_EQ(MomentText(peak.at), MomentText(c.at)) << c.name;
    }
  }
}

// Calls of many threads into every shard, enough to fill many handfuls and
// grow the shards' tables while others count, against the same calls of one
// thread; numbers that do not pack, and durations that do not fit 32 bits,
// take the workers' own tables there.
TEST(NumberTotalsTest, CountsTheSameFromManyThreads) {
  constexpr int kThreads = 4;
  constexpr int kCallsEach = 6000;
  // A call depends on nothing but its thread and place, so the expected totals and both counting
  // rounds work from identical calls.
  const auto call = [](int thread, int i) {
    // Each thread's 6000 calls go through all 900 values of n, so the threads meet on the same
    // numbers.
    const int n = (thread * 7919 + i * 104729) % 900;
    std::string number = std::to_string(n);
    // Several values of n fall together on this one long number, and 0, a multiple of both 97 and
    // 89, gets the x in front of it too.
    if (n % 97 == 0) number = "1234567890123456789";
    if (n % 89 == 0) number = "x" + number;
    const std::uint64_t duration = n % 83 == 0 ? std::uint64_t{1} << 33 : std::uint64_t(i % 600);
    return std::tuple(number, duration, std::uint64_t(n % 7));
  };
  std::map<std::string, std::array<std::uint64_t, 3>> expected;
  for (int thread = 0; thread < kThreads; ++thread) {
    for (int i = 0; i < kCallsEach; ++i) {
      const auto [number, duration, units] = call(thread, i);
      std::array<std::uint64_t, 3>& totals = expected[number];
      totals[0] += 1;
      totals[1] += duration;
      totals[2] += units;
    }
  }
  for (const int threads_counting : {1, kThreads}) {
    NumberTotals totals;
    // One counting thread takes the calls of threads first, first +
    // threads_counting, and so on.
    const auto count = [&](int first) {
      NumberCounter counter(totals);
      for (int thread = first; thread < kThreads; thread += threads_counting) {
        for (int i = 0; i < kCallsEach; ++i) {
          const auto [number, duration, units] = call(thread, i);
          counter.Add(number, duration, units);
        }
      }
      // The totals are read only after each counter has flushed and its thread has been joined.
      counter.Flush();
    };
    std::vector<std::thread> threads;
    for (int first = 0; first < threads_counting; ++first) threads.emplace_back(count, first);
    for (std::thread& thread : threads) thread.join();
    std::map<std::string, std::array<std::uint64_t, 3>> counted;
    for (const NumberRow& row : totals.Ranked(SIZE_MAX)) {
      // Assigned, not added: if a number came back in two rows, the later would replace the
      // earlier and the comparison would fail.
      counted[row.Number()] = {row.totals.calls, row.totals.duration_s, row.totals.units};
    }
    EXPECT_EQ(counted, expected) << threads_counting << " threads";
    EXPECT_EQ(totals.size(), expected.size()) << threads_counting << " threads";
  }
}

TEST(ConcurrentCallsTest, CountsTheSameFromManyThreads) {
  const std::int64_t day = *DayNumber("2026/07/15") * kSecondsPerDay;
  // Starts spread over 90000 s, past the 86400 of one day, so calls run into the next date; some
  // durations are 0.
  const auto span = [&](int thread, int i) {
    return CallSpan{day + (i * 37 + thread * 11) % 90000, std::uint64_t((i * 13) % 400)};
  };
  ConcurrentCalls alone;
  ConcurrentCalls shared;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    for (int i = 0; i < 20000; ++i) alone.Add(span(thread, i));
    // `thread` is captured by value, since the loop moves on while the worker still runs.
    threads.emplace_back([&, thread] {
      ConcurrentCalls::Counter counter(shared);
      for (int i = 0; i < 20000; ++i) counter.Add(span(thread, i));
      counter.Flush();
    });
  }
  for (std::thread& thread : threads) thread.join();
  const ConcurrencyPeak expected = alone.Peak();
  const ConcurrencyPeak peak = shared.Peak();
  // Guards the test itself: the calls must overlap more than four deep, or equal peaks would say
  // little.
  EXPECT_GT(expected.calls, 4u);
  EXPECT_EQ(peak.calls, expected.calls);
  EXPECT_EQ(peak.at, expected.at);
}

}  // namespace
}  // namespace varnel
