// The log analysis loop alone, on a made-up log held in memory (no disk, no
// screen): bytes per second with 1 door and with 50, for the best filter
// body and the portable one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/log_maker.h"
#include "stats/log_analysis.h"

namespace quorvel {
namespace {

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

const Log& TheLog() {
  static const Log log = [] {
    Log made;
    bench::Maker maker(1);
    made.keys = maker.Keys(50);
    while (made.text.size() < kLogSize)
      made.text += bench::LogBlock(maker, made.keys);
    return made;
  }();
  return log;
}

void Analyze(benchmark::State& state, ScanPath path) {
  const Log& log = TheLog();
  std::vector<std::string> keys(log.keys.begin(),
                                log.keys.begin() + state.range(0));
  TextFs fs(log.text);
  NoScreen screen;
  LogScanOptions options;
  options.path = path;
  std::vector<DoorUse> uses;
  for (auto _ : state) {
    Status status =
        AnalyzeLogWith(fs, screen, "sysop.log", keys, options, &uses);
    if (!status.ok()) state.SkipWithError("analysis failed");
    benchmark::DoNotOptimize(uses.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(log.text.size()));
}

void BM_AnalyzeLog(benchmark::State& state) { Analyze(state, ScanPath::kBest); }
void BM_AnalyzeLogPortable(benchmark::State& state) {
  Analyze(state, ScanPath::kPortable);
}

BENCHMARK(BM_AnalyzeLog)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeLogPortable)
    ->Arg(1)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
