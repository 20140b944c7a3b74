// Shared test helpers: a clean run state for every test, the program's exits turned
// into exceptions, temporary directories and file helpers.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Thrown instead of ending the process (see installExitAsException).
struct ProgramExit {
  int code;
};

// Puts RunState, the aperture and block tables, the screen, the far heap limit,
// expanded memory, the clock and the printer ports back to program start, releasing
// whatever an earlier test left allocated, and makes platformExit throw ProgramExit.
// The printer ports lead to no device and the screen is not drawn on a terminal.
void resetRunForTest();

// Runs the program in-process with these arguments (the program path is added);
// returns its exit code. Standard output is not captured.
int runInProcess(std::initializer_list<std::string> arguments);
int runInProcess(const std::vector<std::string>& arguments);

// A fresh directory below the system's temporary directory, removed with its
// contents when the object goes; while it lives it can be made the current one.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void enter();  // chdir into it; the previous directory comes back on destruction

 private:
  std::string path_;
  std::string previous_;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// Result of running a program as a child process.
struct ChildResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};
// Runs program with arguments in directory cwd (empty: the current one), no stdin.
ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& cwd = "");
