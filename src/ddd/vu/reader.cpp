/*
 * Walks the file from offset 0, one block at a time; a block's end is known only once it is
 * decoded, so each decoder returns it and the loop moves there. tryBlock picks the decoder and
 * returns the layout and the content, which ReadVehicleUnit stores in the layouts and merges
 * through commit. When a start is unknown, decoding fails or the counters mislead, nextBlock
 * searches ahead by trial decoding and the bytes passed over become one skipped entry. Blocks and
 * layouts grow together, so an index means the same block in both.
 */
#include "ddd/vu/reader.hpp"

#include <fmt/format.h>

#include <variant>

#include "ddd/vu/transfers.hpp"

namespace ddd::vu {

namespace {

using Part = std::variant<std::monostate, OverviewPart, Day, EventsPart, std::vector<SpeedBlock>, Technical,
                          std::int64_t /* download interface version */>;

// A decoded block kept apart from the download until it is accepted, so the trial decodes of
// nextBlock leave no trace. A default `part` holds monostate, which commit ignores.
struct Parsed {
  BlockBody body;
  Part part;
};

// The decoder fills a fresh local part, so whatever it wrote before failing is thrown away with
// it.
template <class T, class Decode>
base::Result<Parsed> decodeInto(Decode&& decode) {
  T part{};
  auto body = decode(part);
  if (!body) return body.error();
  return Parsed{std::move(*body), std::move(part)};
}

// Decodes the block whose 0x76 is at `at`; its transfer type is known.
base::Result<Parsed> tryBlock(Bytes file, std::size_t at) {
  // Callers must have checked with knownStart that this byte exists.
  const std::uint8_t trep = file[at + 1];
  const std::size_t data = at + 2;
  const int g = GenerationOf(trep) == "1" ? 1 : 2;
  // The low four bits name the kind of block whatever the generation: 0x01, 0x21 and 0x31 all give
  // 1. The default branch takes the rest as technical data, so types must pass KnownTrep first.
  switch (trep & 0x0F) {
    case 0x00: {
      Cursor c(file, data);
      auto version = c.Take(2, "download interface version");
      if (!version) return version.error();
      Parsed p;
      p.body.end = c.at();
      // The cast selects the variant alternative that commit matches as the interface version.
      p.part = static_cast<std::int64_t>(U16(*version, 0));
      return p;
    }
    case 0x01:
      return decodeInto<OverviewPart>([&](auto& part) { return DecodeOverview(file, data, g, part); });
    case 0x02:
      return decodeInto<Day>([&](auto& part) { return DecodeActivities(file, data, g, part); });
    case 0x03:
      return decodeInto<EventsPart>([&](auto& part) { return DecodeEventsFaults(file, data, g, part); });
    case 0x04:
      return decodeInto<std::vector<SpeedBlock>>([&](auto& part) { return DecodeDetailedSpeed(file, data, g, part); });
    default:
      return decodeInto<Technical>([&](auto& part) { return DecodeTechnical(file, data, g, part); });
  }
}

// The bounds test comes first, so a lone 0x76 as the last byte is no start and nothing is read
// past it.
bool knownStart(Bytes file, std::size_t at) {
  return at + 1 < file.size() && file[at] == kBlockStart && KnownTrep(file[at + 1]);
}

// A block that reads and ends at the file's end or where another block
// starts: what a block found by searching must be.
bool blockReadsAt(Bytes file, std::size_t at) {
  if (!knownStart(file, at)) return false;
  auto p = tryBlock(file, at);
  // The comparison with the file size must come first: at the file's end there is no byte to look
  // at.
  return p && (p->body.end == file.size() || file[p->body.end] == kBlockStart);
}

// The first offset from `from` where a block reads, or the file's size.
std::size_t nextBlock(Bytes file, std::size_t from) {
  // 0x76 can also be ordinary data, so the byte test only saves work and the decode decides.
  for (std::size_t i = from; i < file.size(); ++i) {
    if (file[i] == kBlockStart && blockReadsAt(file, i)) return i;
  }
  return file.size();
}

template <class T>
void append(std::vector<T>& to, std::vector<T>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// An absent source changes nothing, while a present but empty one makes the target present; "not
// in this generation" and "none recorded" stay distinct.
template <class T>
void append(OnlyIn<std::vector<T>>& to, OnlyIn<std::vector<T>>&& from) {
  if (!from) return;
  if (!to) to.emplace();
  append(*to, std::move(*from));
}

// Puts a read block's part into the download. A unit sends one overview and
// one technical block per session; should a file hold more, the first one's
// single values are kept and the lists of all are joined.
void commit(Download& d, Part&& part) {
  std::visit(
      [&](auto&& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, OverviewPart>) {
          if (!d.Overview) {
            // The vehicle is taken only along with the first overview, so the two describe the
            // same block.
            d.Vehicle = std::move(p.vehicle);
            d.Overview = std::move(p.overview);
          } else {
            append(d.Overview->CompanyLocks, std::move(p.overview.CompanyLocks));
            append(d.Overview->ControlActivities, std::move(p.overview.ControlActivities));
          }
        } else if constexpr (std::is_same_v<T, Day>) {
          d.Days.push_back(std::move(p));
        } else if constexpr (std::is_same_v<T, EventsPart>) {
          append(d.Events, std::move(p.events));
          append(d.Faults, std::move(p.faults));
          append(d.TimeAdjustments, std::move(p.timeAdjustments));
          if (!d.Overspeeding) {
            d.Overspeeding = std::move(p.overspeeding);
          } else {
            append(d.Overspeeding->Events, std::move(p.overspeeding.Events));
          }
        } else if constexpr (std::is_same_v<T, std::vector<SpeedBlock>>) {
          append(d.DetailedSpeed, std::move(p));
        } else if constexpr (std::is_same_v<T, Technical>) {
          if (!d.Technical) {
            d.Technical = std::move(p);
          } else {
            append(d.Technical->Sensors, std::move(p.Sensors));
            append(d.Technical->Calibrations, std::move(p.Calibrations));
            append(d.Technical->GnssCouplings, std::move(p.GnssCouplings));
            append(d.Technical->PowerSupplyInterruptions, std::move(p.PowerSupplyInterruptions));
            append(d.Technical->Cards, std::move(p.Cards));
            append(d.Technical->ItsConsents, std::move(p.ItsConsents));
          }
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          d.DownloadInterfaceVersion = p;
        }
      },
      std::move(part));
}

}  // namespace

// Looks at the first two bytes only; ReadVehicleUnit may still fail on such a file.
bool IsVehicleUnitDownload(std::span<const std::uint8_t> data) { return knownStart(data, 0); }

std::size_t Download::BlocksRead() const {
  std::size_t n = 0;
  for (const Block& b : Blocks) n += b.Skipped ? 0 : 1;
  return n;
}

base::Result<Reading> ReadVehicleUnit(std::span<const std::uint8_t> file) {
  // Without this return an empty file would reach Blocks.front() below with no entry in Blocks.
  if (file.empty()) return base::Error("vu: empty input");
  Reading out;
  out.file = file;
  Download& d = out.download;
  // Adds to both lists at once to keep their indexes equal; the default layout has `read` false.
  auto skip = [&](std::size_t at, std::size_t end, std::optional<std::int64_t> trep, std::string note) {
    Block b{trep, static_cast<std::int64_t>(at), static_cast<std::int64_t>(end - at), {}, true, std::move(note), {}};
    if (trep && KnownTrep(static_cast<std::uint8_t>(*trep))) b.Generation = GenerationOf(static_cast<std::uint8_t>(*trep));
    d.Blocks.push_back(std::move(b));
    out.layouts.push_back(BlockLayout{});
  };

  std::size_t at = 0;
  while (at < file.size()) {
    if (!knownStart(file, at)) {
      // Searching from at + 1 guarantees progress. Stray bytes at 10 to 12 before a block at 13
      // give one skipped entry of 3 bytes.
      const std::size_t next = nextBlock(file, at + 1);
      if (file[at] == kBlockStart && at + 1 < file.size()) {
        skip(at, next, file[at + 1], fmt::format("unknown transfer type 0x{:02X}", file[at + 1]));
      } else {
        skip(at, next, std::nullopt, "not the start of a block");
      }
      at = next;
      continue;
    }
    const std::uint8_t trep = file[at + 1];
    auto parsed = tryBlock(file, at);
    if (!parsed) {
      const std::size_t next = nextBlock(file, at + 2);
      skip(at, next, trep, fmt::format("damaged: {}", parsed.error().What()));
      at = next;
      continue;
    }
    const std::size_t end = parsed->body.end;
    if (end < file.size() && file[end] != kBlockStart) {
      // The counters led somewhere that is not a block: believe them only
      // when no block starts inside what they claim.
      const std::size_t next = nextBlock(file, at + 2);
      // Say a block at 0 claims to end at 500, where no 0x76 stands. If another reads at 300, this
      // one is skipped up to 300; if the next is at 600, it is kept and 500 to 600 is skipped on
      // the next turn.
      if (next < end) {
        skip(at, next, trep, fmt::format("damaged: its counters run to offset {}, past the next block at {}", end, next));
        at = next;
        continue;
      }
    }
    for (const std::string& note : parsed->body.notes) {
      d.DecodeErrors.push_back(fmt::format("block 0x{:02X} at {}: {}", trep, at, note));
    }
    d.Blocks.push_back(Block{trep, static_cast<std::int64_t>(at), static_cast<std::int64_t>(end - at),
                             std::string(GenerationOf(trep)), false, {}, std::nullopt});
    // Moves the body away, so its end and notes have to be read before this.
    out.layouts.push_back(BlockLayout{true, trep, GenerationOf(trep) == "1" ? 1 : 2, std::move(parsed->body)});
    commit(d, std::move(parsed->part));
    at = end;
  }
  if (d.BlocksRead() == 0) {
    // A file with any bytes yields at least one entry, so front() exists here.
    return base::Error(fmt::format("vu: no block could be read: {}", d.Blocks.front().Note));
  }
  return out;
}

}  // namespace ddd::vu
