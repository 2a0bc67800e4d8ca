// Records stated by value and a driver that feeds them to a consumer as a run
// does, for the report's tests.
#ifndef VARNEL_TESTS_REPORT_REPORT_DRIVER_H_
#define VARNEL_TESTS_REPORT_REPORT_DRIVER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "output/record_consumer.h"

namespace varnel::testing {

// A record as a report test states it: the values the decode gives, and
// the section of the run it lies in.
struct ReportRecord {
  std::string date;
  std::string time;
  std::string calling;
  std::string called = "9841234560";
  std::uint64_t duration = 0;
  std::uint64_t units = 0;
  std::uint32_t outgoing = 0;  // 0: no trunk group
  std::uint32_t incoming = 0;
  std::uint64_t section = 0;
};

struct ReportSection {
  std::string tag;
  std::string date;
  std::uint32_t file_index = 0;
};

// Hands the records to `consumer` the way a run does, on two encoders in
// turn so that their totals must be merged, and returns Finish's status.
Status DriveConsumer(RecordConsumer& consumer, const std::vector<std::string>& files,
                     const std::vector<ReportSection>& sections,
                     const std::vector<ReportRecord>& records);

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_REPORT_REPORT_DRIVER_H_
