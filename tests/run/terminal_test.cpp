// The program in a real terminal: an 80 x 25 tmux window shows the status screen,
// and after the run, also one cut short by Ctrl-C, the shell works as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace {

std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool haveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// One private tmux server with one 80 x 25 window running a plain shell in dir.
class Terminal {
 public:
  explicit Terminal(const std::string& dir)
      : tmux_("tmux -L gerberplot-test-" + std::to_string(getpid()) + " -f /dev/null ") {
    run("new-session -d -x 80 -y 25 -s run -c '" + dir +
        "' \"env -i PATH=/usr/bin:/bin TERM=screen LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile\"");
    run("set-option -g status off");
    waitFor("$");
  }
  ~Terminal() { run("kill-server"); }
  int run(const std::string& arguments) { return std::system((tmux_ + arguments + " >/dev/null 2>&1").c_str()); }
  void type(const std::string& text) { run("send-keys -t run -l '" + text + "'"); run("send-keys -t run Enter"); }
  void key(const std::string& name) { run("send-keys -t run " + name); }
  std::string pane(bool colours = false) {
    return commandOutput(tmux_ + "capture-pane -p " + (colours ? "-e " : "") + "-t run");
  }
  std::string display(const std::string& format) { return commandOutput(tmux_ + "display -p -t run '" + format + "'"); }
  bool waitFor(const std::string& text, int seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string tmux_;
};

std::string line(const std::string& pane, int row) {  // 1-based
  size_t start = 0;
  for (int r = 1; r < row && start != std::string::npos; ++r) {
    start = pane.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "";
  return pane.substr(start, pane.find('\n', start) - start);
}

void writeSample(const TempDir& dir) {
  std::filesystem::path examples = std::filesystem::path(GERBERPLOT_SOURCE_DIR) / "examples";
  if (std::filesystem::exists(examples / "board.gbr") && std::filesystem::exists(examples / "board.rep")) {
    writeFile(dir.file("board.gbr"), readFile((examples / "board.gbr").string()));
    writeFile(dir.file("board.rep"), readFile((examples / "board.rep").string()));
    return;
  }
  writeFile(dir.file("board.rep"), "10 20 20 ROUND\n11 60 60 SQUARE\n");
  writeFile(dir.file("board.gbr"), "G54D10*\nX1000Y1000D02*\nX3000Y1000D01*\nX3000Y2000D01*\nD11*\nX2000Y1500D03*\nM02*\n");
}

// A drawing that keeps the program busy for a while: long strokes with a broad pen.
void writeSlowDrawing(const TempDir& dir) {
  // A broad ring as pen: its rows hold two runs, so no shortcut of the convex pens
  // applies, and long slanted strokes of it take seconds.
  writeFile(dir.file("slow.rep"), "10 300 200 ANNULUS\n");
  std::string gerber = "G54D10*\n";
  for (int i = 0; i < 20000; ++i) {
    int y = 100 + (i * 37) % 9800;
    gerber += "X100Y" + std::to_string(y) + "D02*\nX7500Y" + std::to_string(9900 - y) + "D01*\n";
  }
  writeFile(dir.file("slow.gbr"), gerber + "M02*\n");
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TerminalTest, StatusScreenAndReady) {
  TempDir dir;
  writeSample(dir);
  Terminal terminal(dir.path());
  // The exit code is printed so that its text never stands in the typed command.
  terminal.type(std::string(GERBERPLOT_BINARY) + " -fout.prn board.gbr; printf \"r%sc=%s\\n\" \"\" $?");
  ASSERT_TRUE(terminal.waitFor("rc=")) << terminal.pane();
  std::string screen = terminal.pane();
  std::string coloured = terminal.pane(true);
  EXPECT_NE(screen.find("rc=0"), std::string::npos) << screen;
  EXPECT_TRUE(line(screen, 1).starts_with("╔═══")) << screen;
  EXPECT_TRUE(line(screen, 4).starts_with("╠═══")) << screen;
  EXPECT_NE(line(screen, 13).find("Status: READY"), std::string::npos) << screen;
  EXPECT_NE(line(screen, 6).find("BOARD.GBR"), std::string::npos) << screen;
  // The title in light green (attribute 10), its subtitle in light blue (9).
  EXPECT_TRUE(std::regex_search(coloured, std::regex("\x1b\\[[0-9;]*92[0-9;]*mG E R B E R - P L O T"))) << coloured;
  EXPECT_TRUE(std::regex_search(coloured, std::regex("\x1b\\[[0-9;]*94[0-9;]*mHP LaserJet/DeskJet"))) << coloured;
  EXPECT_EQ(terminal.display("#{cursor_flag}"), "1\n");
  EXPECT_GT(std::filesystem::file_size(dir.file("out.prn")), 0u);
}

TEST_F(TerminalTest, CtrlCTerminatesAndLeavesTheShellUsable) {
  TempDir dir;
  writeSlowDrawing(dir);
  Terminal terminal(dir.path());
  terminal.type(std::string(GERBERPLOT_BINARY) + " -fout.prn slow.gbr; printf \"r%sc=%s\\n\" \"\" $?");
  ASSERT_TRUE(terminal.waitFor("Status:")) << terminal.pane();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(terminal.pane().find("rc="), std::string::npos) << "the run ended before Ctrl-C";
  terminal.key("C-c");
  ASSERT_TRUE(terminal.waitFor("rc=", 10)) << terminal.pane();
  std::string screen = terminal.pane();
  EXPECT_NE(screen.find("rc=1"), std::string::npos) << screen;
  EXPECT_NE(line(screen, 13).find("Status: Terminated"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("^C"), std::string::npos) << screen;  // not echoed over the screen
  EXPECT_EQ(terminal.display("#{cursor_flag}"), "1\n");
  // Typed keys echo again, and later output comes in plain colours.
  terminal.run("send-keys -t run -l 'case \"$(stty -a)\" in *\" -echo \"*) echo ECHO-OFF;; *) echo ECHO-ON;; esac'");
  terminal.key("Enter");
  ASSERT_TRUE(terminal.waitFor("ECHO-", 10)) << terminal.pane();
  screen = terminal.pane();
  EXPECT_NE(screen.find("ECHO-ON"), std::string::npos) << screen;
  std::string coloured = terminal.pane(true);
  size_t at = coloured.rfind("ECHO-ON");
  size_t lineStart = coloured.rfind('\n', at);
  std::string before = coloured.substr(lineStart + 1, at - lineStart - 1);
  EXPECT_FALSE(std::regex_search(before, std::regex("\x1b\\[[0-9;]*(3[0-7]|9[0-7]|4[0-7])m"))) << before;
}

}  // namespace
