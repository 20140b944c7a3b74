// Benchmark of the rasterization: whole runs of the program on the drawings that
// bench/make_workloads.py writes, with the plain dot-by-dot stamping and with the span
// stamping; every run in a fresh child process, so that its peak memory is its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "aperture/aperture_table.h"
#include "gerber/line_flash.h"
#include "gerber/reference_raster.h"
#include "platform/platform.h"
#include "raster/block_grid.h"
#include "run/run_driver.h"

// ---- timers around the pipeline's plot pass and transmission (linked with --wrap) ----

extern "C" void __real__Z10plotGerberPKcss(const char* path, int16_t minX, int16_t minY);
extern "C" void __real__Z19printResidentBlocksv();

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Measure {
  double total = 0;     // the whole run
  double plot = 0;      // all plot passes
  double transmit = 0;  // all transmissions of resident blocks
  double read = 0;      // one plain read of the Gerber file, line by line
  int passes = 0;
  int mostResident = 0;  // blocks resident at once, at most
  long maskBytes = 0;    // all aperture masks of the file
  long outputBytes = 0;
  uint64_t outputHash = 0;
};
Measure measure;

}  // namespace

extern "C" void __wrap__Z10plotGerberPKcss(const char* path, int16_t minX, int16_t minY) {
  int resident = 0;
  for (const PageBlock& block : blockTable) resident += block.state == BLOCK_RESIDENT;
  measure.mostResident = std::max(measure.mostResident, resident);
  long masks = 0;
  for (const ApertureEntry& entry : apertureTable)
    if (entry.mask) masks += long(entry.maskDots) * entry.maskDots;
  measure.maskBytes = std::max(measure.maskBytes, masks);
  ++measure.passes;
  const Clock::time_point start = Clock::now();
  __real__Z10plotGerberPKcss(path, minX, minY);
  measure.plot += secondsSince(start);
}

extern "C" void __wrap__Z19printResidentBlocksv() {
  const Clock::time_point start = Clock::now();
  __real__Z19printResidentBlocksv();
  measure.transmit += secondsSince(start);
}

namespace {

struct Workload {
  const char* title;
  const char* drawing;  // base name in the data folder
  const char* option;   // option before the file, or ""
  int heapBlocks;       // far heap for this many blocks (and the masks); 0 = unlimited
};

const Workload workloads[] = {
    {"1 dense 4x3 in, zoom 1", "dense", "", 0},
    {"2 dense 4x3 in, fit to page", "dense", "+o", 0},
    {"3 small 1x1 in, fit to page", "small", "+o", 0},
    {"4 twelve pages, heap of 7 blocks", "huge", "", 7},
};

constexpr long blockBufferBytes = 58400;
constexpr long maskAllowance = 16384;  // the masks of the drawings at zoom 1 take about 5 KB

[[noreturn]] void throwExit(int code) { throw code; }

uint64_t fileHash(const std::string& path, long* bytes) {
  uint64_t hash = 14695981039346656037ull;
  *bytes = 0;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    for (size_t i = 0; i < got; ++i) hash = (hash ^ uint8_t(buffer[i])) * 1099511628211ull;
    *bytes += long(got);
  }
  std::fclose(file);
  return hash;
}

void drawNothing(int16_t, int16_t, int16_t, int16_t) {}
void flashNothing(int16_t, int16_t) {}

// The child: one run of the program in this process, the figures to descriptor 3.
// "plain" stamps dot by dot, "none" not at all (what the pass costs without stamping).
int runChild(const char* stamping, const Workload& w, const std::string& data, const std::string& output) {
  if (std::strcmp(stamping, "plain") == 0) rasterPrimitives = RasterPrimitives{referenceDrawLine, referenceFlashAperture};
  if (std::strcmp(stamping, "none") == 0) rasterPrimitives = RasterPrimitives{drawNothing, flashNothing};
  platformSetExitHook(throwExit);
  platformSetConsoleTerminal(consoleTerminalNone);
  platformSetClock(1700000000);
  if (w.heapBlocks > 0) platformSetFarHeapLimit(w.heapBlocks * blockBufferBytes + maskAllowance);
  const std::string gerber = data + "/" + w.drawing + ".gbr";

  // What reading the file once costs, against which a plot pass is measured.
  const Clock::time_point readStart = Clock::now();
  TextFile* text = textOpen(gerber.c_str());
  std::string_view line;  // read as the passes read it
  while (text && textReadView(text, 80, line)) {}
  textClose(text);
  measure.read = secondsSince(readStart);

  std::vector<std::string> words{"gerberplot", "-f" + output};
  if (*w.option) words.push_back(w.option);
  words.push_back(gerber);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  try {
    runMain(int(words.size()), argv.data());
  } catch (int) {
  }
  measure.total = secondsSince(start);
  measure.outputHash = fileHash(output, &measure.outputBytes);
  std::remove(output.c_str());
  return write(3, &measure, sizeof measure) == ssize_t(sizeof measure) ? 0 : 1;
}

struct Outcome {
  Measure best;       // the fastest of the repetitions; its plot, transmit and read
                      // times are the fastest of each, which a busy machine disturbs least
  long peakKB = 0;    // the largest peak resident set of the repetitions
};

Outcome runRepeated(const char* self, const char* stamping, int index, const std::string& data, int repetitions,
                    double stopAfterSeconds) {
  Outcome outcome;
  for (int r = 0; r < repetitions; ++r) {
    int channel[2];
    if (pipe(channel) != 0) std::exit(2);
    const std::string output = data + "/out-" + std::to_string(getpid()) + ".prn";
    const pid_t child = fork();
    if (child == 0) {
      dup2(channel[1], 3);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      const std::string indexText = std::to_string(index);
      execl(self, self, "--child", stamping, indexText.c_str(), data.c_str(), output.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(channel[1]);
    Measure m;
    const bool got = read(channel[0], &m, sizeof m) == ssize_t(sizeof m);
    close(channel[0]);
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    if (!got) {
      std::fprintf(stderr, "run %s of workload %d failed\n", stamping, index + 1);
      std::exit(2);
    }
    outcome.peakKB = std::max(outcome.peakKB, long(usage.ru_maxrss));
    Measure& best = outcome.best;
    if (r == 0) {
      best = m;
    } else {
      const double plot = std::min(best.plot, m.plot), transmit = std::min(best.transmit, m.transmit);
      const double read = std::min(best.read, m.read);
      if (m.total < best.total) best = m;
      best.plot = plot;
      best.transmit = transmit;
      best.read = read;
    }
    if (m.total > stopAfterSeconds) break;  // one run of minutes is figure enough
  }
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--child") == 0)
    return runChild(argv[2], workloads[std::atoi(argv[3])], argv[4], argv[5]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DATA-FOLDER [FAST-REPETITIONS [PLAIN-REPETITIONS]]\n", argv[0]);
    return 2;
  }
  const std::string data = argv[1];
  const int fastRepetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int plainRepetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::printf("%-34s %9s %9s %7s %9s %10s %8s %8s %6s %s\n", "workload", "plain s", "fast s", "ratio", "plot s",
              "transmit s", "peak MB", "bound MB", "passes", "same");
  bool allSame = true;
  std::vector<Outcome> fastOutcomes;
  std::vector<Measure> bare;
  for (int i = 0; i < int(std::size(workloads)); ++i) {
    const Outcome fast = runRepeated(argv[0], "fast", i, data, fastRepetitions, 1e9);
    const Outcome plain = runRepeated(argv[0], "plain", i, data, plainRepetitions, 20.0);
    bare.push_back(runRepeated(argv[0], "none", i, data, fastRepetitions, 1e9).best);
    const Measure& f = fast.best;
    const double boundMB =
        (2.0 * (double(f.mostResident) * blockBufferBytes + double(f.maskBytes)) + 8.0 * 1048576.0) / 1048576.0;
    const bool same = f.outputHash == plain.best.outputHash && f.outputBytes == plain.best.outputBytes;
    allSame = allSame && same;
    std::printf("%-34s %9.3f %9.4f %7.1f %9.4f %10.4f %8.1f %8.1f %6d %s\n", workloads[i].title, plain.best.total,
                f.total, plain.best.total / f.total, f.plot, f.transmit, double(fast.peakKB) / 1024.0, boundMB,
                f.passes, same ? "yes" : "NO");
    std::fflush(stdout);
    fastOutcomes.push_back(fast);
  }
  std::printf("\nper workload (fast): output bytes, blocks resident at once, mask bytes; one plain read\n"
              "of the Gerber file, one plot pass without stamping, one plot pass\n");
  for (int i = 0; i < int(std::size(workloads)); ++i) {
    const Measure& f = fastOutcomes[size_t(i)].best;
    const Measure& b = bare[size_t(i)];
    std::printf("%-34s %9ld bytes %4d blocks %7ld mask bytes  read %.4f s, bare pass %.4f s, pass %.4f s\n",
                workloads[i].title, f.outputBytes, f.mostResident, f.maskBytes, f.read,
                b.plot / std::max(1, b.passes), f.plot / std::max(1, f.passes));
  }
  return allSame ? 0 : 1;
}
