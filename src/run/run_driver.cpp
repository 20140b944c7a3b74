// The program entry: start-up, the usage text, the argument loop (options and file
// patterns) and the two ways a run ends, normally and by termination.
#include "run/run_driver.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "aperture/aperture_table.h"
#include "platform/platform.h"
#include "printer/printer_channel.h"
#include "printer/raster_out.h"
#include "run/pipeline.h"
#include "run/run_state.h"
#include "screen/cp437.h"
#include "screen/status_screen.h"

namespace {

// Works through the command line from left to right: handleArgument passes an argument to an
// option handler, which changes runState, or to filePattern, which runs processFile on each match.
// An option therefore acts on the files after it, not on those before. Once arguments are being
// handled, the run ends through terminateRun or endRun; both go through finishRun, which releases
// the resources, writes the status word and exits the process, so neither returns.
const char revisionKeyword[] = "$Revision:   2.14  $";
const char buildDate[] = "Mar 26 1991";
const char shortNotice[] = "Freeware";

void buildVersionText() {
  // Offset 13 skips "$Revision:" and its three blanks, leaving "2.14  $". With the X in front and
  // the cut to six characters below, the result is "X2.14 ", without the dollar sign.
  std::string text = std::string("X") + (revisionKeyword + 13);
  std::snprintf(runState.versionText, sizeof runState.versionText, "%.6s", text.c_str());
}

std::string formatText(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The text is put together in the encoding of the source and converted to code page 437 once, at
// the end.
void printUsage(const std::string& programName) {
  std::string text;
  text += "GERBER Plot auf HP LaserJet/DeskJet\n";
  text += std::string(" ") + buildDate + " " + shortNotice + " " + runState.versionText + "\n";
  text += "\n";
  text += "usage: " + programName + " File1 File2 ... FileN\n";
  text += "\n";
  text += "Optional können vor jedem Filenamen folgende Parameter angegeben werden,\n";
  text += "die dann bis zum Ende der Kommandozeile oder ihrer Umdefinierung gelten:\n";
  text += "\n";
  text += "   /r      rotiert das File um 90°, wenn notwendig [default]\n";
  text += "   +r      Rotiert das File um 90°\n";
  text += "   -r      sperrt Rotieren des Files um 90°\n";
  text += "\n";
  text += "   +e      Seitenvorschub nach jedem File [default]\n";
  text += "   -e      kein Seitenvorschub nach jeder Datei\n";
  text += "\n";
  text += "   -1      druckt auf LPT1 [default]\n";
  text += "   -2      druckt auf LPT2\n";
  text += "   -fNAME  druckt auf File NAME, statt auf LPT\n";
  text += "\n";
  text += "   +o      optimaler Skalierungsfaktor, so daß ein File eine Seite füllt\n";
  text += "   -o      optimalen Skalierungsfaktor AUSSCHALTEN\n";
  text += "\n";
  text += "   #1.0    Vergrößerungsfaktor [" +
          formatText("%f", baseScale / double(runState.scale)) + " default]\n";
  stdoutText(cp437(text).c_str());
}

// The cast matters for bytes above 127: isspace is undefined for negative values other than EOF.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal forms "%f" takes: blanks, sign, digits, point, digits, exponent.
// strtod alone would also take "inf", "nan" and hexadecimal numbers.
bool readDecimal(const char* text, double* value) {
  const char* p = text;
  while (isBlank(*p)) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (isDigit(*p)) ++p, digits = true;
  if (*p == '.') {
    ++p;
    while (isDigit(*p)) ++p, digits = true;
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "+" do
  // not.
  if (!digits) return false;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    // An exponent counts only when a digit follows; "1.5e" and "1.5e+" are read as 1.5.
    if (isDigit(*q)) {
      while (isDigit(*q)) ++q;
      p = q;
    }
  }
  // Only the accepted part is copied, so strtod cannot read further: "0x10" yields 0, not 16. Text
  // after the number is ignored.
  std::string number(start, p);
  *value = std::strtod(number.c_str(), nullptr);
  return true;
}

void zoomOption(const char* argument) {
  double zoom = 0;
  // A zoom of 0 or below, or one so extreme that no single-precision scale results,
  // would only divide by zero or mirror the drawing: it counts as no number.
  if (readDecimal(argument + 1, &zoom) && zoom > 0) {
    // Scale and zoom are inverse: a zoom of 2 halves the scale.
    float scale = float(baseScale / zoom);
    if (scale > 0 && std::isfinite(scale)) {
      runState.scale = scale;
      // With fitting still on, processFile would replace the scale just set.
      runState.fitToPage = 0;
      return;
    }
  }
  std::string message = std::string("ERROR: FLOAT exspected instead of [") + argument + "]";
  stdoutText(message.c_str());
  terminateRun();
}

void closeOutputFile() {
  OutFile* file = runState.outputFile;
  runState.outputFile = nullptr;
  if (file) outClose(file);
}

void outputFileOption(const char* argument) {
  // Skips the "-f". The name ends at the next blank and must be in the same argument; with "-f"
  // alone, a following argument is handled as a file pattern.
  const char* p = argument + 2;
  while (isBlank(*p)) ++p;
  const char* end = p;
  while (*end && !isBlank(*end)) ++end;
  std::string name(p, end);

  // The old file is closed before the new name is tried, so after a failure printerPutByte finds
  // no file and uses the port.
  closeOutputFile();
  printerPortFlush();
  runState.outputFileName[0] = '\0';
  if (name.empty()) return;  // back to the printer port

  const char* errorText = "File name too long";
  // Strictly smaller, to leave room for the terminating NUL.
  if (name.size() < size_t(outputFileNameSize)) {
    std::snprintf(runState.outputFileName, sizeof runState.outputFileName, "%s", name.c_str());
    runState.outputFile = outOpen(runState.outputFileName);
    if (runState.outputFile) return;
    errorText = platformErrorText();
  }
  std::string message = "gerberplot: cannot create " + name + ": " + errorText +
                        ", output goes to " + (runState.printerPort == 1 ? "LPT2" : "LPT1") +
                        "\n";
  stderrText(message.c_str());
}

void printerPortOption(int16_t port) {
  // Bytes still buffered were meant for the old port, so they go out before the number changes.
  // While an output file is open the new port is only remembered.
  if (runState.printerPort != port) printerPortFlush();
  runState.printerPort = port;
}

// Only the first two characters select the option, and the letter's case does not matter. A lone
// "-" has NUL as its letter and falls through to default.
void option(const char* argument) {
  char prefix = argument[0];
  char letter = char(std::tolower(static_cast<unsigned char>(argument[1])));
  switch (letter) {
    case '1': printerPortOption(0); break;
    case '2': printerPortOption(1); break;
    // -1 lets processFile decide from the drawing's size, 1 forces the turn, 0 forbids it.
    case 'r': runState.rotateMode = prefix == '/' ? -1 : prefix == '+' ? 1 : 0; break;
    case 'e':
      if (prefix == '+') {
        runState.ejectPerFile = 1;
        // Ejects at once, so that files printed under "-e" do not share their sheet with the next
        // one.
        printerPutString(pageEndSequence);
      } else if (prefix == '-') {
        runState.ejectPerFile = 0;
      }
      break;
    case 'o':
      if (prefix == '+') {
        runState.fitToPage = 1;
      } else if (prefix == '-') {
        runState.fitToPage = 0;
        // Also discards a zoom given earlier with "#".
        runState.scale = defaultScale;
      }
      break;
    case 'f':
      if (prefix == '-') outputFileOption(argument);
      break;
    default: break;  // unknown letters are ignored
  }
}

void filePattern(const char* argument) {
  std::string pattern = argument;
  for (char& c : pattern) c = char(std::toupper(static_cast<unsigned char>(c)));
  PathParts parts = splitPath(pattern.c_str());
  FindData found;
  // A pattern without a match is reported and skipped; the run goes on with the next argument.
  if (!findFirst(pattern.c_str(), &found)) {
    std::string message = pattern + ": " + platformErrorText() + "\n";
    stderrText(message.c_str());
    return;
  }
  do {
    // The drive and directory come from the pattern and are put back in front of the found name.
    std::string fullName = parts.drive + parts.dir + found.name;
    processFile(fullName.c_str());
    // Without the eject, raster graphics still ends here, and the next file starts further down
    // the same sheet.
    printerPutString(runState.ejectPerFile == 1 ? pageEndSequence : fileEndSequence);
  } while (findNext(&found));
}

// What both ends of a run give back. Each resource is recorded as none before it
// is released, so a break arriving in the middle finds nothing released twice.
void releaseRun() {
  if (runState.emsHandle > 0) {
    int16_t handle = runState.emsHandle;
    runState.emsHandle = -1;
    emsDeallocatePages(handle);
  }
  for (int d = 0; d < apertureCount; ++d) {
    if (apertureTable[d].mask) freeMask(d);
  }
  closeOutputFile();
  printerPortFlush();
}

[[noreturn]] void finishRun(const char* statusWord, int exitCode) {
  releaseRun();
  // Both status words are ten characters wide, so "READY     " leaves nothing of a longer word in
  // those columns.
  writeField(statusColumn, statusRow, statusAttribute, statusWord);
  consoleGoto(1, 24);
  consoleSetAttribute(normalAttribute);
  platformExit(exitCode);
}

}  // namespace

void handleArgument(const char* argument) {
  switch (argument[0]) {
    case '#': zoomOption(argument); break;
    case '/':
      // An absolute Linux path would otherwise be taken for an option ("/rev2/board.gbr"
      // as "/r"); no option has a second slash.
      if (std::strchr(argument + 1, '/')) {
        filePattern(argument);
        break;
      }
      option(argument);
      break;
    case '+':
    case '-': option(argument); break;
    default: filePattern(argument); break;
  }
}

void terminateRun() { finishRun("Terminated", 1); }

void endRun() { finishRun("READY     ", 0); }

// The version text comes first because the usage text prints it.
int runMain(int argc, char** argv) {
  buildVersionText();
  // releaseRun frees every mask that is not null, so the pointers are cleared before the break
  // handler can lead there.
  for (ApertureEntry& entry : apertureTable) entry.mask = nullptr;
  std::string programName = splitPath(argc > 0 && argv[0] ? argv[0] : "").name;
  if (argc < 2) {
    printUsage(programName);
    platformExit(1);
  }
  platformInstallBreakHandler(terminateRun);
  runState.outputFile = nullptr;
  consoleSetAttribute(normalAttribute);
  runState.startTime = platformSeconds();
  for (int i = 1; i < argc; ++i) {
    if (argv[i]) handleArgument(argv[i]);
  }
  // Does not come back, hence no return value.
  endRun();
}
