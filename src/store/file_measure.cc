// A file's covered size, from a walk of its sections, and the digests of its
// prefixes, from one read of it.
#include "store/file_measure.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "billing/byte_stream.h"
#include "billing/record_layout.h"
#include "billing/section_scanner.h"
#include "store/sha256.h"

namespace varnel {
namespace {

// The first header's tag is four digits; a file without one starts with
// records.
bool OpensWithHeader(const std::string& path) {
  std::unique_ptr<FileStream> file;
  if (!FileStream::Open(path, &file).ok()) return false;
  std::array<std::uint8_t, kHeaderTagOffset + kHeaderTagSize> head;
  std::size_t got = 0;
  while (got < head.size()) {
    const std::size_t read = file->Read(std::span(head).subspan(got));
    if (read == 0) return false;
    got += read;
  }
  return std::all_of(head.begin() + kHeaderTagOffset, head.end(),
                     [](std::uint8_t b) { return b >= '0' && b <= '9'; });
}

}  // namespace

Status MeasureFile(const std::string& path, std::string_view listed_name, FileMeasure* measure) {
  std::unique_ptr<FileStream> file;
  if (Status status = FileStream::Open(path, &file); !status.ok()) return status;
  // A load is measured, and its records found again, by offsets into a
  // file that can be read once more: a pipe cannot.
  if (!file->size()) return Status::BadInput(path + ": a pipe, which cannot be read a second time");
  const std::uint64_t size = *file->size();
  // The scanner tells sections and runs of records; their bytes add up to
  // the position the walk has reached.
  SectionScanner scanner(*file, listed_name, [] { return 2000; });
  std::uint64_t position = 0;
  bool first = true;
  bool tag_from_name = false;
  for (;;) {
    const ScanStep step = scanner.Next();
    if (step.kind == ScanStep::Kind::kEnd) break;
    if (step.kind == ScanStep::Kind::kRecords) {
      position += step.records.size();
      continue;
    }
    tag_from_name = tag_from_name || step.tag_from_name;
    // A file's first section may have no header; its records then start at
    // the first byte. Every later section has one.
    if (first) {
      position = OpensWithHeader(path) ? kHeaderSize : 0;
    } else {
      position += kHeaderSize;
    }
    first = false;
  }
  if (const Status read = scanner.status(); !read.ok()) return read;
  measure->covered = std::min(position, size);
  measure->tag_from_name = tag_from_name;
  return Status::Ok();
}

Status PrefixDigests(const std::string& path, std::span<const std::uint64_t> sizes,
                     std::map<std::uint64_t, std::string>* digests) {
  std::unique_ptr<FileStream> file;
  if (Status status = FileStream::Open(path, &file); !status.ok()) return status;
  std::vector<std::uint64_t> cuts(sizes.begin(), sizes.end());
  std::sort(cuts.begin(), cuts.end());
  Sha256 hash;
  std::uint64_t hashed = 0;
  std::vector<std::uint8_t> block(1 << 16);
  for (std::uint64_t cut : cuts) {
    while (hashed < cut) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), cut - hashed));
      const std::size_t got = file->Read(std::span(block).first(want));
      if (got == 0) break;
      hash.Update(std::span(block).first(got));
      hashed += got;
    }
    if (hashed < cut) break;
    (*digests)[cut] = hash.HexDigest();
  }
  return file->status();
}

}  // namespace varnel
