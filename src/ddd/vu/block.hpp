// What every transfer type's decoder shares: how a block lies in the file
// (for the signature check), the counted lists of generation 1 and the record
// arrays of generation 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/error.hpp"
#include "ddd/vu/data_types.hpp"

namespace ddd::vu {

// The transfer types (the byte after 0x76).
enum Trep : std::uint8_t {
  kInterfaceVersion = 0x00,
  kOverview1 = 0x01, kActivities1 = 0x02, kEventsFaults1 = 0x03, kSpeed1 = 0x04, kTechnical1 = 0x05,
  kOverview2 = 0x21, kActivities2 = 0x22, kEventsFaults2 = 0x23, kSpeed2 = 0x24, kTechnical2 = 0x25,
  kOverview2v2 = 0x31, kActivities2v2 = 0x32, kEventsFaults2v2 = 0x33, kTechnical2v2 = 0x35,
};

inline constexpr std::uint8_t kBlockStart = 0x76;
inline constexpr std::size_t kGen1SignatureSize = 128;
inline constexpr std::size_t kGen1CertificateSize = 194;

// True for the transfer types this reader knows.
bool KnownTrep(std::uint8_t trep);
// "1", "2" or "2v2" for a known type.
std::string_view GenerationOf(std::uint8_t trep);

// Where a read block's parts lie, as offsets into the whole file.
struct BlockBody {
  std::size_t end = 0;  // just after the block
  std::vector<std::pair<std::size_t, std::size_t>> signedData;  // [begin, end) pieces, in order
  Bytes signature;                 // empty: the block carries none
  Bytes memberStateCertificate;    // overview only
  Bytes vuCertificate;             // overview only
  std::vector<std::string> notes;  // what was read around
};

// A forward reader over the file from a block's first data byte.
class Cursor {
 public:
  Cursor(Bytes file, std::size_t at) : file_(file), at_(at) {}

  std::size_t at() const { return at_; }
  // The next `n` bytes, or "vu: block ends at N, K more bytes needed" when
  // the file ends first.
  base::Result<Bytes> Take(std::size_t n, std::string_view what);
  // A count of `width` bytes, then `count × size` bytes of records.
  base::Result<std::vector<Bytes>> Counted(std::size_t width, std::size_t size, std::string_view what);

 private:
  Bytes file_;
  std::size_t at_;
};

// One record array of generation 2: a 5-byte header (record type, record
// size, record count) and the records.
struct RecordArray {
  std::uint8_t type = 0;
  std::size_t size = 0;
  std::size_t headerAt = 0;  // file offset of the header
  std::vector<Bytes> records;
};

inline constexpr std::uint8_t kSignatureRecord = 0x08;

// Reads the record arrays of a generation-2 block from `at` up to and
// including its signature array, filling `body` (end, signed data up to the
// signature array, signature). The arrays before the signature are returned.
base::Result<std::vector<RecordArray>> ReadRecordArrays(Bytes file, std::size_t at, BlockBody& body);

// Ends a generation-1 block: its 128-byte signature, and the data from
// `signedFrom` to it as what it signs.
base::Result<void> EndGen1Block(Cursor& c, std::size_t signedFrom, BlockBody& body);

// Calls `each(record)` for every record of an array whose records are at
// least `minSize` bytes; a shorter kind is noted in `body` and skipped.
template <class Each>
void ForRecords(const RecordArray& array, std::size_t minSize, BlockBody& body, Each&& each) {
  if (array.records.empty()) return;
  if (array.size < minSize) {
    body.notes.push_back(fmt::format("record type 0x{:02X}: records of {} bytes, at least {} expected; skipped",
                                     array.type, array.size, minSize));
    return;
  }
  for (Bytes r : array.records) each(r);
}

}  // namespace ddd::vu
