// Start state and scratch files for the fuzz harnesses (see fuzz_support.h).
#include "fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "aperture/aperture_table.h"
#include "platform/platform.h"
#include "raster/block_grid.h"
#include "run/run_driver.h"
#include "run/run_state.h"
#include "screen/status_screen.h"

static void throwExit(int code) { throw FuzzExit{code}; }

void resetRunForFuzz() {
  platformSetExitHook(throwExit);
  platformInstallBreakHandler(nullptr);
  for (ApertureEntry& entry : apertureTable) {
    if (entry.mask) farFree(entry.mask);
    entry = ApertureEntry{};
  }
  apertureEntry(-1) = ApertureEntry{0, 0, 0, 'S', 0, nullptr};  // shared by codes outside the table
  for (PageBlock& block : blockTable) {
    if (block.state == BLOCK_RESIDENT && !block.inEms && block.buffer) farFree(block.buffer);
    block = PageBlock{};
  }
  if (runState.outputFile) outClose(runState.outputFile);
  if (runState.emsHandle > 0) emsDeallocatePages(runState.emsHandle);
  runState = RunState{};
  progressRow = 6;
  platformSetFarHeapLimit(-1);
  platformSetEmsPages(0);
  platformSetClock(0);
  printerPortFlush();
  platformSetPrinterDevice(0, "");
  platformSetPrinterDevice(1, "");
  platformSetConsoleTerminal(consoleTerminalNone);
  consoleSetAttribute(7);
  consoleClear();
}

int runProgramForFuzz(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"gerberplot"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  try {
    return runMain(int(words.size()), argv.data());
  } catch (const FuzzExit& exit) {
    return exit.code;
  }
}

static std::string scratchDir;

static void removeScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(scratchDir, ignored);
}

const std::string& fuzzScratchDir() {
  if (scratchDir.empty()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "gerberplot-fuzz-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) std::abort();
    scratchDir = made;
    std::atexit(removeScratchDir);
  }
  return scratchDir;
}

void writeScratchFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}
