// The log analysis loop alone, on a made-up log held in memory (no disk, no
// screen): bytes per second with 1 door and with 50, for every filter body
// this build holds (skipped where the CPU lacks it), on the log of short
// event lines that a BBS writes, on the longer lines of bench/run's, and on
// the lines of everyday words with a door list of short keys.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/log_maker.h"
#include "bench/word_log.h"
#include "stats/log_analysis.h"

namespace quorvel {
namespace {

// Registers one timing for each scan body and log shape, to run with 1 key and with 50, then hands
// control to Google Benchmark. TheLog makes the three texts on its first call and keeps them
// unchanged; Analyze wraps the chosen one in TextFs, so that AnalyzeLogWith reads it through the
// file interface. TextFs and TextFile hold only references to the text, which must outlive them. A
// text grows by whole blocks until it reaches 64 MiB, so it may end slightly above that.
constexpr size_t kLogSize = 64 << 20;

// A read-only view of text as the file "sysop.log".
class TextFile : public File {
 public:
  explicit TextFile(const std::string& text) : text_(text) {}
  Status Length(int64_t* length) override {
    *length = int64_t(text_.size());
    return Status::Ok();
  }
  Status ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
    // An offset at or past the end is cut to text_.size(), which gives *got = 0 with an Ok status.
    // Near the end the read is short: of 100 bytes, offset 90 with n = 64 yields 10.
    size_t at = std::min(size_t(offset), text_.size());
    *got = std::min(n, text_.size() - at);
    std::memcpy(buf, text_.data() + at, *got);
    return Status::Ok();
  }
  Status WriteAt(int64_t, std::string_view) override { return Refused(); }
  Status Sync() override { return Refused(); }
  Status Close() override { return Status::Ok(); }

 private:
  static Status Refused() { return Status::IoError("read only"); }
  const std::string& text_;
};

class TextFs : public DosFs {
 public:
  explicit TextFs(const std::string& text) : text_(text) {}
  // Whatever name or mode is asked for, the caller gets a new TextFile over the same text.
  Status Open(const std::string&, OpenMode,
              std::unique_ptr<File>* file) override {
    *file = std::make_unique<TextFile>(text_);
    return Status::Ok();
  }
  Status Delete(const std::string&) override { return Status::Ok(); }
  Status Rename(const std::string&, const std::string&) override {
    return Status::Ok();
  }
  Status SyncDirectoryOf(const std::string&) override { return Status::Ok(); }
  Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>*) override {
    return Status::Ok();
  }

 private:
  const std::string& text_;
};

struct NoScreen : Screen {
  void Write(std::string_view) override {}
  void WriteLine(std::string_view) override {}
  void MoveToColumn(int) override {}
  void FinishRow() override {}
};

struct Log {
  std::vector<std::string> keys;
  std::string text;
};

// The values index the array in TheLog, so the two must keep the same order.
enum class Shape { kLongLines, kBbsDay, kWords };

const Log& TheLog(Shape shape) {
  static const auto make = [](Shape kind) {
    Log made;
    bench::Maker maker(1);
    bench::WordMaker words(1);
    made.keys = kind == Shape::kWords ? bench::WordKeys(50) : maker.Keys(50);
    while (made.text.size() < kLogSize) {
      if (kind == Shape::kWords)
        made.text += bench::WordLogBlock(words, made.keys);
      else if (kind == Shape::kBbsDay)
        made.text += bench::BbsLogBlock(maker, made.keys);
      else
        made.text += bench::LogBlock(maker, made.keys);
    }
    return made;
  };
  // The first call makes all three logs, whichever is asked for. It comes before the timed loop in
  // Analyze, so making them is not timed.
  static const Log logs[] = {make(Shape::kLongLines), make(Shape::kBbsDay),
                             make(Shape::kWords)};
  return logs[int(shape)];
}

void Analyze(benchmark::State& state, const Log& log, ScanBody body) {
  if (!DoorKeyMatcher::Runs(body)) {
    state.SkipWithError("the CPU lacks this body");
    return;
  }
  // Takes the first 1 or 50 keys; the range must not exceed log.keys.size(). The text was made
  // with all 50, so with 1 key it also holds lines for doors that are not looked for.
  std::vector<std::string> keys(log.keys.begin(),
                                log.keys.begin() + state.range(0));
  TextFs fs(log.text);
  NoScreen screen;
  LogScanOptions options;
  options.body = body;
  std::vector<DoorUse> uses;
  for (auto _ : state) {
    Status status =
        AnalyzeLogWith(fs, screen, "sysop.log", keys, options, &uses);
    if (!status.ok()) state.SkipWithError("analysis failed");
    benchmark::DoNotOptimize(uses.data());
  }
  // Each iteration counts as the full text, so 10 iterations over 64 MiB count as 640 MiB.
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(log.text.size()));
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  using namespace quorvel;
  const struct {
    Shape shape;
    const char* name;
  } kShapes[] = {{Shape::kLongLines, "long_lines"},
                 {Shape::kBbsDay, "bbs_log"},
                 {Shape::kWords, "words_log"}};
  for (ScanBody body : DoorKeyMatcher::BuiltBodies()) {
    for (const auto& shape : kShapes) {
      std::string name = std::string("BM_AnalyzeLog/") +
                         DoorKeyMatcher::BodyName(body) + "/" + shape.name;
      Shape kind = shape.shape;
      // The lambda runs inside RunSpecifiedBenchmarks, after these loops have ended, so it must
      // copy body and kind. The library adds the argument to the name, as in "bbs_log/50".
      benchmark::RegisterBenchmark(name.c_str(),
                                   [body, kind](benchmark::State& state) {
                                     Analyze(state, TheLog(kind), body);
                                   })
          ->Arg(1)
          ->Arg(50)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
