// Process end, break key, error text and time.
#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

static void (*exitHook)(int) = nullptr;
static void (*breakHandler)() = nullptr;
static volatile sig_atomic_t breakFlag = 0;
static long breakCountdown = -1;
static int64_t fixedClock = -1;
static char errorText[256] = "";

void platformRecordError(int error) {  // i_*.cpp: remembers strerror(error)
  std::snprintf(errorText, sizeof errorText, "%s", std::strerror(error));
}

const char* platformErrorText() { return errorText; }

[[noreturn]] void platformExit(int code) {
  printerPortFlush();
  consoleFinish();
  if (exitHook) exitHook(code);
  std::fflush(stdout);
  std::exit(code);
}

void platformSetExitHook(void (*hook)(int)) { exitHook = hook; }

static void onBreakSignal(int) { breakFlag = 1; }

void platformInstallBreakHandler(void (*handler)()) {
  breakHandler = handler;
  struct sigaction action {};
  action.sa_handler = onBreakSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void platformCheckBreak() {
  if (breakCountdown > 0 && --breakCountdown == 0) breakFlag = 1;
  if (!breakFlag || !breakHandler) return;
  breakFlag = 0;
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
