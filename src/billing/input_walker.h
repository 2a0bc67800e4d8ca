// The input walker: one billing file walked from its first byte to its end,
// each day section's start and each decoded call record handed to the caller.
#ifndef VARNEL_BILLING_INPUT_WALKER_H_
#define VARNEL_BILLING_INPUT_WALKER_H_

#include <functional>
#include <string_view>

#include "billing/byte_stream.h"
#include "billing/record_decode.h"
#include "billing/record_values.h"
#include "billing/walk_reporter.h"
#include "platform/status.h"

namespace varnel {

struct WalkOptions {
  AreaCodeOption area_code;
  // The year of today's date, asked anew at every section start.
  std::function<int()> today_year;
  // Told of the bytes that are not read as records, when there is one.
  WalkReporter* reporter = nullptr;
};

// Both actions return false to end the walk at once.
using SectionStartAction = std::function<bool(std::string_view tag)>;
using RecordAction = std::function<bool(const RecordValues& values)>;

// Walks one billing file from its first byte to its end: tells `on_section`
// the SectionTag of every day section and hands every decoded call record to
// `on_record`. `listed_name` is the file's name without its directory; a file
// that does not open with a header takes its first tag from it. The result is
// the input's read status.
Status WalkInputFile(ByteStream& input, std::string_view listed_name, const WalkOptions& options,
                     RecordValues& values, const SectionStartAction& on_section,
                     const RecordAction& on_record);

}  // namespace varnel

#endif  // VARNEL_BILLING_INPUT_WALKER_H_
