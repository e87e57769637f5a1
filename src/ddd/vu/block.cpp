/*
 * Splits a transfer block into records and notes which bytes its signature covers. Cursor does the
 * bounds checking for both formats: generation 1 decoders call Counted for each list and finish
 * with EndGen1Block, while generation 2 goes through ReadRecordArrays in one pass. The records are
 * views into the file, so the file's bytes must outlive them.
 */
#include "ddd/vu/block.hpp"

#include <fmt/format.h>

namespace ddd::vu {

bool KnownTrep(std::uint8_t trep) {
  switch (trep) {
    case kInterfaceVersion:
    case kOverview1: case kActivities1: case kEventsFaults1: case kSpeed1: case kTechnical1:
    case kOverview2: case kActivities2: case kEventsFaults2: case kSpeed2: case kTechnical2:
    case kOverview2v2: case kActivities2v2: case kEventsFaults2v2: case kTechnical2v2:
      return true;
    default:
      return false;
  }
}

// Check KnownTrep first: whatever lies outside the two ranges, 0x00 included, comes back as "2v2".
std::string_view GenerationOf(std::uint8_t trep) {
  if (trep >= 0x01 && trep <= 0x05) return "1";
  if (trep >= 0x21 && trep <= 0x25) return "2";
  return "2v2";
}

base::Result<Bytes> Cursor::Take(std::size_t n, std::string_view what) {
  // Comparing with what is left avoids the overflow that at_ + n could cause, and a position past
  // the end counts as nothing left. On failure the cursor does not move.
  const std::size_t left = at_ <= file_.size() ? file_.size() - at_ : 0;
  if (n > left) {
    return base::Error(fmt::format("vu: {} at offset {} needs {} bytes, the file has {} left", what, at_, n, left));
  }
  Bytes taken = file_.subspan(at_, n);
  at_ += n;
  return taken;
}

base::Result<std::vector<Bytes>> Cursor::Counted(std::size_t width, std::size_t size, std::string_view what) {
  auto head = Take(width, what);
  if (!head) return head.error();
  const std::size_t count = width == 1 ? U8(*head, 0) : U16(*head, 0);
  // Taking all records at once checks the count against the file before memory is reserved for it.
  auto all = Take(count * size, fmt::format("{} ({} records of {} bytes)", what, count, size));
  if (!all) return all.error();
  std::vector<Bytes> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) records.push_back(all->subspan(i * size, size));
  return records;
}

base::Result<std::vector<RecordArray>> ReadRecordArrays(Bytes file, std::size_t at, BlockBody& body) {
  // A block holds a handful of arrays; more means the bytes are not a block.
  constexpr std::size_t kMaxArrays = 64;
  Cursor c(file, at);
  std::vector<RecordArray> arrays;
  while (arrays.size() < kMaxArrays) {
    const std::size_t headerAt = c.at();
    auto header = c.Take(5, "record array header");
    if (!header) return header.error();
    RecordArray array{static_cast<std::uint8_t>(U8(*header, 0)), U16(*header, 1), headerAt, {}};
    const std::size_t count = U16(*header, 3);
    auto all = c.Take(array.size * count, fmt::format("record array 0x{:02X} ({} records of {} bytes)", array.type,
                                                     count, array.size));
    if (!all) return all.error();
    // The signature array ends the block. Its own header is not signed, so the signed piece stops
    // at headerAt; an array without records leaves the signature empty.
    if (array.type == kSignatureRecord) {
      body.signedData.emplace_back(at, headerAt);
      body.signature = *all;
      body.end = c.at();
      return arrays;
    }
    array.records.reserve(count);
    for (std::size_t i = 0; i < count; ++i) array.records.push_back(all->subspan(i * array.size, array.size));
    arrays.push_back(std::move(array));
  }
  return base::Error(fmt::format("vu: no signature record array after {} record arrays", kMaxArrays));
}

base::Result<void> EndGen1Block(Cursor& c, std::size_t signedFrom, BlockBody& body) {
  // Noted before Take moves the cursor past the signature.
  const std::size_t signedTo = c.at();
  auto signature = c.Take(kGen1SignatureSize, "signature");
  if (!signature) return signature.error();
  body.signedData.emplace_back(signedFrom, signedTo);
  body.signature = *signature;
  body.end = c.at();
  return base::Ok();
}

}  // namespace ddd::vu
