// Shared test helpers (see test_support.h).
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "aperture/aperture_table.h"
#include "platform/platform.h"
#include "raster/block_grid.h"
#include "run/run_driver.h"
#include "run/run_state.h"
#include "screen/status_screen.h"

// Lets a test run the program inside its own process or as a child. The reset installs the hook
// below, so an exit request unwinds as a ProgramExit, which the in-process runner catches and
// returns as a code; the reset therefore has to come before such a run. The child runner sends
// output to files in a temporary directory and reads them back once the child has ended.
static void throwExit(int code) { throw ProgramExit{code}; }

void resetRunForTest() {
  platformSetExitHook(throwExit);
  platformInstallBreakHandler(nullptr);
  for (ApertureEntry& entry : apertureTable) {
    if (entry.mask) farFree(entry.mask);
    entry = ApertureEntry{};
  }
  apertureEntry(-1) = ApertureEntry{0, 0, 0, 'S', 0, nullptr};  // shared by codes outside the table
  for (PageBlock& block : blockTable) {
    // Only resident blocks outside expanded memory go back to the far heap; the handle released
    // below covers the others.
    if (block.state == BLOCK_RESIDENT && !block.inEms && block.buffer) farFree(block.buffer);
    block = PageBlock{};
  }
  if (runState.outputFile) outClose(runState.outputFile);
  if (runState.emsHandle > 0) emsDeallocatePages(runState.emsHandle);
  // Must follow the two releases above, because it wipes the file and handle they read.
  runState = RunState{};
  progressRow = 6;
  platformSetFarHeapLimit(-1);
  platformSetEmsPages(0);
  platformSetClock(-1);
  printerPortFlush();
  // No real printer ever receives test output, and the screen is never drawn on the
  // terminal the tests run in; the cells stay the truth.
  platformSetPrinterDevice(0, "");
  platformSetPrinterDevice(1, "");
  platformSetConsoleTerminal(consoleTerminalNone);
  consoleSetAttribute(7);
  consoleClear();
}

int runInProcess(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"gerberplot"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once words is complete, since growing it could move the strings. Two
  // arguments give an argc of 3 and four pointers, the last null.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  try {
    return runMain(int(words.size()), argv.data());
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

int runInProcess(std::initializer_list<std::string> arguments) {
  return runInProcess(std::vector<std::string>(arguments));
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gerberplot-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer.
  char* made = mkdtemp(pattern.data());
  path_ = made ? made : pattern;
}

TempDir::~TempDir() {
  // Leaves the directory before deleting it; previous_ is empty unless enter() was called.
  if (!previous_.empty()) (void)chdir(previous_.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::enter() {
  previous_ = std::filesystem::current_path().string();
  (void)chdir(path_.c_str());
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads until end of file or an error, then closes fd, so the caller must not use it again.
static std::string drain(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(fd);
  return text;
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& cwd) {
  TempDir capture;
  std::string outPath = capture.file("out"), errPath = capture.file("err");
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The directory changes before execv, so a relative program path is resolved against cwd.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails. _exit skips destructors, so the child's copy of capture doesn't
    // delete the parent's directory.
    _exit(127);
  }
  ChildResult result;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by signal 9 yields 128 + 9 = 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = drain(open(outPath.c_str(), O_RDONLY));
  result.err = drain(open(errPath.c_str(), O_RDONLY));
  return result;
}
