// One record's line built on its own, without a run's LineWriter, for the
// tests, the benchmarks and the fuzzer.
#ifndef VARNEL_TESTS_OUTPUT_FORMAT_RECORD_H_
#define VARNEL_TESTS_OUTPUT_FORMAT_RECORD_H_

#include <string>

#include "output/line_format.h"

namespace varnel {

// Builds the record's line, CR LF included, into `line`. For one line: a run
// keeps a LineWriter.
inline void FormatRecord(const RecordValues& values, const LineFormat& format, std::string& line) {
  LineWriter writer(format);
  line.assign(writer.Build(values));
}

// WriteRecord for one line; `line` is scratch space kept by the caller.
inline void WriteRecord(const RecordValues& values, const LineFormat& format, std::string& line,
                        LineSink& out) {
  FormatRecord(values, format, line);
  out.WriteLine(line);
}

}  // namespace varnel

#endif  // VARNEL_TESTS_OUTPUT_FORMAT_RECORD_H_
