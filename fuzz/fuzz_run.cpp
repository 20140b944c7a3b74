// Fuzz harness: a whole run on a (Gerber file, report) pair with a small far heap and
// a little expanded memory, output to a file, perhaps cut short by Ctrl-C. Input: a
// line of options, the report, a line "@@", the Gerber file.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "preview/pcl_reader.h"
#include "run/run_state.h"
#include "raster/block_grid.h"

// Options and patterns from the first line. Output files stay the harness's, and a
// pattern may only search the scratch directory. A word "!N" is no argument: Ctrl-C
// comes after N platform calls of the run.
static long breakAfter = 0;

static std::vector<std::string> optionWords(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (words.size() < 12) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string::npos) break;
    size_t end = line.find_first_of(" \t\r", at);
    std::string word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end;
    if (word[0] == '!') {
      breakAfter = std::strtol(word.c_str() + 1, nullptr, 10);
      continue;
    }
    bool option = word[0] == '+' || word[0] == '-' || word[0] == '/';
    if (option && word.size() > 1 && (word[1] == 'f' || word[1] == 'F')) continue;
    if (!option && word[0] != '#' && (word.find('/') != std::string::npos || word.find('\\') != std::string::npos))
      continue;
    if (word.find('\0') != std::string::npos) continue;  // an argument ends at its NUL anyway
    words.push_back(word);
  }
  return words;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = fuzzScratchDir();
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t lineEnd = input.find('\n');
  std::string line = input.substr(0, lineEnd);
  std::string rest = lineEnd == std::string::npos ? "" : input.substr(lineEnd + 1);
  size_t split = rest.find("\n@@\n");
  std::string report = rest.substr(0, split);
  std::string gerber = split == std::string::npos ? "" : rest.substr(split + 4);

  resetRunForFuzz();
  writeScratchFile(dir + "/BOARD.REP", reinterpret_cast<const uint8_t*>(report.data()), report.size());
  writeScratchFile(dir + "/BOARD.GBR", reinterpret_cast<const uint8_t*>(gerber.data()), gerber.size());
  // Room for the masks and a few blocks, so that larger drawings take several passes.
  platformSetFarHeapLimit(3 * blockBytes + 32768);
  platformSetEmsPages(8);

  std::vector<std::string> arguments{"-fOUT.PRN"};
  breakAfter = 0;
  for (const std::string& word : optionWords(line)) arguments.push_back(word);
  arguments.push_back("BOARD.GBR");
  if (breakAfter > 0) platformRaiseBreak(breakAfter);
  // Patterns are searched in the scratch directory; the fuzzer's own paths are relative
  // to where it was started.
  std::filesystem::path started = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  int code = runProgramForFuzz(arguments);
  std::filesystem::current_path(started);
  if (code != 0 && code != 1) __builtin_trap();
  // Whatever the run got to, the file holds a well-formed stream (cut only after a
  // whole command), and a normal end closes raster graphics.
  std::ifstream in(dir + "/OUT.PRN", std::ios::binary);
  std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PclStream pcl;
  std::string error;
  if (breakAfter > 0) {
    // A break may cut a row short; the file is closed and no output file stays open.
    if (runState.outputFile) __builtin_trap();
    return 0;
  }
  if (!readPcl(stream, pcl, error)) __builtin_trap();
  if (code == 0 && pcl.rasterOpenAtEnd) __builtin_trap();
  return 0;
}
