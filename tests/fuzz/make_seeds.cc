// Writes the fuzzer's seed inputs, each a real billing file of one kind
// behind the option bytes, into the directory given.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "billing/billing_file.h"
#include "fuzz/billing_check.h"

namespace {

using varnel::fuzz::FuzzOptions;
using varnel::testing::BillingFile;
using varnel::testing::CallFields;

CallFields Call(std::string called, std::array<std::uint8_t, 3> clock) {
  CallFields fields;
  fields.called = std::move(called);
  fields.clock = clock;
  return fields;
}

// Puts the option bytes in front of the file and replaces a seed of the same name, so a second run
// leaves no old bytes behind.
void Write(const std::filesystem::path& dir, const std::string& name, const FuzzOptions& options,
           const BillingFile& file) {
  const auto input = varnel::fuzz::MakeFuzzInput(options, file.bytes());
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(input.data()),
            static_cast<std::streamsize>(input.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " CORPUS_DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  FuzzOptions area_on;
  area_on.area_code_on = true;
  // The first section has a late hour before its hour 19. In the second, a called number of 20
  // characters fills its ten bytes and an empty one leaves them without digits.
  BillingFile two_sections;
  two_sections.Header("1507")
      .Record(Call("9841234560", {21, 30, 0}))
      .Record(Call("111", {19, 5, 9}))
      .Header("0103")
      .Record(Call("0123456789BCDE012345", {23, 59, 59}))
      .Record(Call("", {9, 0, 0}));
  Write(dir, "seed-two-sections", area_on, two_sections);

  FuzzOptions long_area = area_on;
  // Picks the 20-character area code, so the calling number outgrows its column.
  long_area.area_code_choice = 3;
  BillingFile long_values;
  CallFields odd = Call("98412", {255, 255, 255});
  odd.calling = "1234567";
  // These three counts lie at or above 2 to the 31st and would turn negative as signed 32-bit
  // numbers.
  odd.duration_ms = 0xFEFFFFFF;
  odd.units = 0x80000000;
  odd.alternate_units = 0xFFFFFFFE;
  long_values.Header("2902").Record(odd);
  Write(dir, "seed-overlong-values", long_area, long_values);

  FuzzOptions headerless;
  headerless.listed_name = "TGCBR0208.DAT";
  // Ticks fields 2 and 3 only, which gives short lines.
  headerless.field_mask = 0x0C;
  BillingFile records_only;
  records_only.Record(Call("111", {9, 0, 0}))
      .Record(Call("222", {20, 0, 0}))
      .Record(Call("333", {1, 0, 0}));
  // With no header, the second record starts at byte 48, so these are its offsets 33 to 35: two
  // digit characters, then a byte that is none.
  records_only.SetByte(81, '3').SetByte(82, '1').SetByte(83, 0xFF);
  Write(dir, "seed-headerless", headerless, records_only);

  // "15x7" fails at its third character and "1x07" at its second, so both sections take their tag
  // from the listed name.
  BillingFile bad_tags;
  bad_tags.Header("15x7")
      .Record(Call("111", {9, 0, 0}))
      .Header("1x07")
      .Record(Call("222", {9, 0, 0}));
  Write(dir, "seed-bad-tags", FuzzOptions{}, bad_tags);

  BillingFile truncated_record;
  // The second record keeps 28 of its 48 bytes, too few to be handed over.
  truncated_record.Header("1507").Records(2, Call("111", {9, 0, 0})).TruncateBy(20);
  Write(dir, "seed-truncated-record", FuzzOptions{}, truncated_record);

  BillingFile truncated_header;
  truncated_header.Header("1507").Record(Call("111", {9, 0, 0})).Header("1607").TruncateBy(30);
  Write(dir, "seed-truncated-header", FuzzOptions{}, truncated_header);

  FuzzOptions short_name;
  // This name has no digits to offer as a tag, and year 0 tries the low end of the year's range.
  short_name.listed_name = "TGC";
  short_name.year = 0;
  BillingFile short_file;
  short_file.Header("0101").TruncateBy(10);
  Write(dir, "seed-short-file", short_name, short_file);
  return 0;
}
