// The printer ports LPT1 and LPT2 as Linux printer devices, buffered; a missing or
// failing printer loses the bytes silently.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

struct PortState {
  int fd = -1;
  bool tried = false;       // opened once; a failure is not retried
  bool overridden = false;  // test device instead of the default ones
  std::string device;       // the test device; empty = none
  uint8_t buffer[8192];
  int used = 0;
};

static PortState ports[2];
static const char* defaultDevices[2][2] = {{"/dev/lp0", "/dev/usb/lp0"}, {"/dev/lp1", "/dev/usb/lp1"}};

static void flushAtExit() { printerPortFlush(); }

static void openPort(PortState& port, int number) {
  port.tried = true;
  if (port.overridden) {
    if (!port.device.empty())
      port.fd = open(port.device.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    return;
  }
  for (const char* device : defaultDevices[number]) {
    port.fd = open(device, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (port.fd >= 0) return;
  }
}

static void flushPort(PortState& port, int number) {
  if (port.used == 0) return;
  if (!port.tried) openPort(port, number);
  int done = 0;
  while (port.fd >= 0 && done < port.used) {
    ssize_t n = write(port.fd, port.buffer + done, size_t(port.used - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(port.fd);  // a failed printer takes no more bytes this run
      port.fd = -1;
      break;
    }
    done += int(n);
  }
  port.used = 0;
}

void printerPortPutByte(int port, uint8_t byte) {
  platformCheckBreak();
  static bool exitRegistered = false;
  if (!exitRegistered) std::atexit(flushAtExit);  // main may end the run by returning
  exitRegistered = true;
  PortState& state = ports[port & 1];
  state.buffer[state.used++] = byte;
  if (state.used == int(sizeof state.buffer)) flushPort(state, port & 1);
}

void printerPortFlush() {
  for (int n = 0; n < 2; ++n) flushPort(ports[n], n);
}

void platformSetPrinterDevice(int port, const char* path) {
  PortState& state = ports[port & 1];
  flushPort(state, port & 1);
  if (state.fd >= 0) close(state.fd);
  state.fd = -1;
  state.tried = false;
  state.overridden = path != nullptr;
  state.device = path ? path : "";
}
