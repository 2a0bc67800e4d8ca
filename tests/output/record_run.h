// A run of one section's records, as the pipeline hands encoders their
// records, for the tests and benchmarks that drive an encoder themselves.
#ifndef VARNEL_TESTS_OUTPUT_RECORD_RUN_H_
#define VARNEL_TESTS_OUTPUT_RECORD_RUN_H_

#include <cstdint>
#include <span>

#include "output/record_consumer.h"

namespace varnel::testing {

// The run's section 0 of file 0; `section` and `date` are read for as long
// as the run is.
inline RecordRun OneSection(const SectionRecords& section,
                            std::span<const std::uint8_t> takes_day_before, const SectionDate& date,
                            AreaCodeOption area_code) {
  RecordRun run;
  run.sections = {&section, 1};
  run.takes_day_before = takes_day_before;
  run.date = &date;
  run.area_code = area_code;
  return run;
}

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_OUTPUT_RECORD_RUN_H_
