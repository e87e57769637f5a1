// `kestrova import PATH... [--json]`: imports driver-card files, and the card
// files found in folders at any depth (by extension or card name; the content
// decides), into the standard database.
//
// One line per file on standard output: "Imported", "Already imported" or
// "Failed", the file, and what was written or why it failed, then the file's
// authenticity verdict in words. With --json each
// import is one ImportResult JSON object per line instead, and failures go to
// standard error. A card with elements that could not be decoded is imported
// with what could be read, and each damaged part is printed indented under
// its line (in the JSON object: "warnings"). One bad file never stops the
// batch; the exit status is 1 when any file failed. The run ends with one
// summary line: "12 files: 9 imported, 2 already imported, 1 failed, 3 other
// files skipped" (the other files being those of the folders that are no
// card files by name); with --json a last object
// {"summary":true,"files":12,"imported":9,"alreadyImported":2,"failed":1,"skipped":3}.
//
// Files are written several per transaction, and a file's line is printed
// only once the transaction holding it has committed (store/import_files.hpp).
//
// When the disk fills, the files that fitted stay imported, the first that
// did not is printed as failed, and the run stops with one line saying so
// and how many files were left; the summary counts them as "not imported"
// (in JSON "notImported"). A database that cannot be written refuses the run
// before any file is read, naming the folder and the reason.
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "base/file.hpp"
#include "ddd/verify/verifier.hpp"
#include "store/db.hpp"
#include "store/import_files.hpp"
#include "store/importer.hpp"
#include "store/recognise.hpp"
#include "store/records.hpp"
#include "store/sqlite.hpp"

namespace {

namespace fs = std::filesystem;

// The bar is shown only for batches longer than this.
constexpr std::size_t kProgressFrom = 4;

base::Result<std::vector<std::uint8_t>> readFile(const std::string& path) {
  auto data = base::ReadFile(path);
  if (!data) return base::Error::WithCause(fmt::format("read {}: {}", path, data.error().What()), data.error());
  return data;
}

// A file inside a folder worth reading: a download tool's extension or a
// card's name. Its content decides whether it is a card (CheckCardFile).
bool isCardFile(const fs::path& p) {
  const std::string name = p.filename().string();
  return importer::HasDownloadExtension(name) || importer::LooksLikeCard(name);
}

// What to import: a named file as it is, a folder as the card files in it.
struct Work {
  std::vector<std::string> files;
  std::vector<std::string> failures;  // folders that could not be read through
  std::size_t skipped = 0;            // files in the folders that are no card files by name
};

Work collect(const std::vector<std::string>& args) {
  Work work;
  for (const auto& arg : args) {
    std::error_code ec;
    if (!fs::is_directory(arg, ec)) {
      work.files.push_back(arg);  // reading it reports what is wrong with it
      continue;
    }
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(arg, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code typeErr;
      if (!it->is_regular_file(typeErr)) continue;
      if (isCardFile(it->path())) {
        found.push_back(it->path().string());
      } else {
        ++work.skipped;
      }
    }
    if (ec) work.failures.push_back(fmt::format("Failed {}: read folder: {}", arg, ec.message()));
    std::sort(found.begin(), found.end());
    work.files.insert(work.files.end(), found.begin(), found.end());
  }
  return work;
}

// The written counts as the page's notification shows them:
// "12 daily records · 3 place records", in the order of the keys.
std::string countsText(const db::ImportResult& r) {
  std::string out;
  for (const auto& [key, n] : r.Counts) {
    if (n <= 0) continue;
    std::string label = key;
    std::replace(label.begin(), label.end(), '_', ' ');
    out += fmt::format("{}{} {}", out.empty() ? "" : " · ", n, label);
  }
  return out;
}

// The file's line, and under it one indented line per damaged part.
std::string resultLine(const std::string& file, const db::ImportResult& r) {
  const std::string verdict = fmt::format(" — {}", verify::VerdictWords(r.Authenticity));
  if (r.AlreadyImported) return "Already imported " + file + verdict;
  std::string counts = countsText(r);
  std::string out = "Imported " + file + (counts.empty() ? "" : " — " + counts) + verdict;
  for (const auto& warning : r.Warnings) out += "\n  " + warning;
  return out;
}

// What became of the files of one run.
struct Tally {
  std::size_t files = 0, imported = 0, already = 0, failed = 0, skipped = 0;
  std::size_t notImported = 0;  // left when the run stopped early
};

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

std::string summaryLine(const Tally& t, bool json) {
  if (json) {
    const std::string left = t.notImported == 0 ? "" : fmt::format(R"(,"notImported":{})", t.notImported);
    return fmt::format(R"({{"summary":true,"files":{},"imported":{},"alreadyImported":{},"failed":{}{},"skipped":{}}})",
                       t.files, t.imported, t.already, t.failed, left, t.skipped);
  }
  const std::string left = t.notImported == 0 ? "" : fmt::format(", {} not imported", t.notImported);
  return fmt::format("{}: {} imported, {} already imported, {} failed{}, {} skipped", plural(t.files, "file", "files"),
                     t.imported, t.already, t.failed, left, plural(t.skipped, "other file", "other files"));
}

// A one-line bar on standard error, redrawn in place; lines printed while it
// is shown go above it.
class Progress {
 public:
  Progress(std::size_t total, bool enabled) : total_(total), enabled_(enabled) {}

  void Line(std::FILE* to, const std::string& text) {
    clear();
    std::fprintf(to, "%s\n", text.c_str());
    std::fflush(to);
    draw();
  }
  void Start() { draw(); }
  void Step() {
    ++done_;
    draw();
  }
  void Finish() { clear(); }

 private:
  void draw() {
    if (!enabled_ || done_ >= total_) return;
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = total_ == 0 ? 0 : done_ * kWidth / total_;
    std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '-').c_str(), done_, total_);
    std::fflush(stderr);
  }
  void clear() {
    if (!enabled_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }

  std::size_t total_, done_ = 0;
  bool enabled_;
};

int importAll(const std::vector<std::string>& args, bool json) {
  Work work = collect(args);
  bool failed = !work.failures.empty();
  for (const auto& f : work.failures) std::fprintf(json ? stderr : stdout, "%s\n", f.c_str());
  if (work.files.empty()) {
    if (!failed) {
      std::fprintf(stderr, "kestrova: no card files found%s\n",
                   work.skipped == 0 ? "" : fmt::format(" ({} skipped)", plural(work.skipped, "other file", "other files")).c_str());
    }
    return failed ? 1 : 0;
  }
  Tally tally{.files = work.files.size(), .skipped = work.skipped};

  // A file's writes are undone alone when it fails; some megabytes keep
  // what that takes in memory. The batches keep some 12 MB of pages.
  (void)sqlite::KeepUndoInMemory(8 << 20);
  (void)sqlite::ReservePageMemory(16384, 768);
  auto handle = db::Open();
  if (!handle) {
    std::fprintf(stderr, "kestrova: %s\n", handle.error().What().c_str());
    return 1;
  }
  if (auto ok = handle->Writable(); !ok) {
    (void)handle->Close();  // nothing was written
    std::fprintf(stderr, "kestrova: cannot import: %s\n", ok.error().What().c_str());
    return 1;
  }

  Progress progress(work.files.size(), work.files.size() >= kProgressFrom && ::isatty(STDERR_FILENO));
  progress.Start();
  std::vector<importer::FileSource> sources;
  sources.reserve(work.files.size());
  for (const auto& file : work.files) {
    const std::string name = fs::path(file).filename().string();
    sources.push_back({name, [file, name]() -> base::Result<std::vector<std::uint8_t>> {
                         auto data = readFile(file);
                         if (!data) return data.error();
                         // The content decides, the name only when it cannot.
                         if (auto ok = importer::CheckCardFile(name, *data); !ok) return ok.error();
                         return data;
                       }});
  }
  std::size_t reported = 0;
  auto finished = importer::ImportFiles(*handle, sources, [&](std::size_t i, const base::Result<db::ImportResult>& result) {
    ++reported;
    const std::string& file = work.files[i];
    if (!result) {
      failed = true;
      ++tally.failed;
      progress.Line(json ? stderr : stdout, fmt::format("Failed {}: {}", file, result.error().What()));
    } else {
      ++(result->AlreadyImported ? tally.already : tally.imported);
      progress.Line(stdout, json ? db::ToJsonText(*result, base::JsonCharset::Utf8) : resultLine(file, *result));
    }
    progress.Step();
  });
  if (!finished) {
    failed = true;
    tally.notImported = work.files.size() - reported;
    const auto* stop = finished.error().Find<importer::FilesStopped>();
    const std::string line =
        stop != nullptr && sqlite::IsDiskFull(finished.error())
            ? fmt::format("Stopped: the disk holding {} is full; {} not imported after {}. Free some space and "
                          "import again: the files imported are skipped then.",
                          handle->Path(), plural(tally.notImported, "file", "files"), work.files[stop->index])
            : fmt::format("Stopped: {}", finished.error().What());
    progress.Line(json ? stderr : stdout, line);
  }
  progress.Finish();
  std::printf("%s\n", summaryLine(tally, json).c_str());
  (void)handle->Close();
  return failed ? 1 : 0;
}

cli::CommandRegistrar reg(40, [](CLI::App& app) -> std::function<int()> {
  auto* sub = app.add_subcommand("import", "Import driver-card files and folders of them into the database");
  auto paths = std::make_shared<std::vector<std::string>>();
  auto json = std::make_shared<bool>(false);
  sub->add_option("paths", *paths, "Card files (.ddd, .tgd, .c1b) and folders holding them")->required();
  sub->add_flag("--json", *json, "Print each import's result as one JSON object per line");
  return [paths, json] { return importAll(*paths, *json); };
});

}  // namespace
