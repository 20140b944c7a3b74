// Start state and scratch files for the fuzz harnesses (see fuzz_support.h).
#include "fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "support/test_support.h"

// The tests' start state, with a fixed clock so that equal inputs give equal banners.
void resetRunForFuzz() {
  resetRunForTest();
  platformSetClock(0);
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
