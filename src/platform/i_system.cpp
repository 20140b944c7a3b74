// Process end, break key (Ctrl-C and the termination signals), error text and time.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

// From i_console.cpp: buffered terminal output (worth a poll while consolePollWanted)
// and the emergency restore.
extern bool consolePollWanted;
void consolePoll();
void consoleRestoreTerminalFromSignal();
// From i_file.cpp: closes the text files a pass left open.
void platformCloseTextFiles();

static void (*exitHook)(int) = nullptr;
static void (*breakHandler)() = nullptr;
static volatile sig_atomic_t breakFlag = 0;
static volatile sig_atomic_t pendingSignals = 0;
static long breakCountdown = -1;
static int64_t fixedClock = -1;
static char errorText[256] = "";

void platformRecordError(int error) {  // i_*.cpp: remembers strerror(error)
  std::snprintf(errorText, sizeof errorText, "%s", std::strerror(error));
}

const char* platformErrorText() { return errorText; }

[[noreturn]] void platformExit(int code) {
  platformCloseTextFiles();
  printerPortFlush();
  consoleFinish();
  if (exitHook) exitHook(code);
  std::fflush(stdout);
  std::exit(code);
}

void platformSetExitHook(void (*hook)(int)) { exitHook = hook; }

// Only async-signal-safe work here: the flag, and, when the program has not come to
// a platform call after three signals (stuck outside them), the terminal restore
// with write() and _exit.
static void onBreakSignal(int) {
  breakFlag = 1;
  pendingSignals = pendingSignals + 1;
  if (pendingSignals >= 3) {
    consoleRestoreTerminalFromSignal();
    _exit(1);
  }
}

static const int breakSignals[] = {SIGINT, SIGTERM, SIGHUP};

void platformInstallBreakHandler(void (*handler)()) {
  breakHandler = handler;
  breakFlag = 0;
  pendingSignals = 0;
  // A test's count of checks survives the run's own install; only the reset clears it.
  if (!handler) breakCountdown = -1;
  struct sigaction action {};
  // SA_RESTART: a read or write that the signal interrupts goes on, and the break
  // is taken at the next platform call instead of looking like an end of file.
  action.sa_handler = handler ? onBreakSignal : SIG_DFL;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : breakSignals) sigaction(signal, &action, nullptr);
  // A printer pipe or an output file on a pipe that breaks loses bytes, nothing more.
  struct sigaction ignore {};
  ignore.sa_handler = handler ? SIG_IGN : SIG_DFL;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void platformCheckBreak() {
  if (consolePollWanted) consolePoll();
  if (breakCountdown > 0 && --breakCountdown == 0) breakFlag = 1;
  if (!breakFlag || !breakHandler) return;
  breakFlag = 0;
  pendingSignals = 0;
  breakCountdown = -1;
  void (*handler)() = breakHandler;
  breakHandler = nullptr;  // the handler's own platform calls must not re-enter it
  handler();
}

void platformRaiseBreak(long afterChecks) {
  if (afterChecks <= 0) breakFlag = 1;
  else breakCountdown = afterChecks;
}

void platformSetClock(int64_t epochSeconds) { fixedClock = epochSeconds; }

static time_t nowSeconds() { return fixedClock >= 0 ? time_t(fixedClock) : std::time(nullptr); }

DateTime platformDateTime() {
  platformCheckBreak();
  time_t now = nowSeconds();
  struct tm local {};
  localtime_r(&now, &local);
  return DateTime{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec};
}

int32_t platformSeconds() {
  platformCheckBreak();
  return int32_t(nowSeconds());
}
