// The printer ports LPT1 and LPT2 as Linux printer devices, buffered; a missing or
// failing printer loses the bytes silently.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

struct PortState {
  int fd = -1;
  bool tried = false;       // opened once; a failure is not retried
  std::string device;       // test override
  uint8_t buffer[8192];
  int used = 0;
};

static PortState ports[2];
static const char* defaultDevices[2][2] = {{"/dev/lp0", "/dev/usb/lp0"}, {"/dev/lp1", "/dev/usb/lp1"}};

static void openPort(PortState& port, int number) {
  port.tried = true;
  if (!port.device.empty()) {
    port.fd = open(port.device.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return;
  }
  for (const char* device : defaultDevices[number]) {
    port.fd = open(device, O_WRONLY | O_CLOEXEC);
    if (port.fd >= 0) return;
  }
}

static void flushPort(PortState& port, int number) {
  if (port.used == 0) return;
  if (!port.tried) openPort(port, number);
  int done = 0;
  while (port.fd >= 0 && done < port.used) {
    ssize_t n = write(port.fd, port.buffer + done, size_t(port.used - done));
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
  state.device = path ? path : "";
}
