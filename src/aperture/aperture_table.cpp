// The aperture table, the ".REP" report reader that fills it, and the allocation
// and release of the aperture masks.
#include "aperture/aperture_table.h"

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "run/run_driver.h"
#include "run/run_state.h"

ApertureEntry apertureTable[apertureCount];

// Codes outside the table all land here, so a lookup never leaves the table.
static ApertureEntry spareEntry{0, 0, 0, 'S', 0, nullptr};

ApertureEntry& apertureEntry(int code) {
  if (code >= 0 && code < apertureCount) return apertureTable[code];
  return spareEntry;
}

void readApertureReport(const char* name) {
  for (int d = 0; d < apertureCount; ++d) {
    if (apertureTable[d].mask) freeMask(d);
    apertureTable[d].shape = 'S';
    apertureTable[d].maskDots = 0;
  }
  spareEntry = ApertureEntry{0, 0, 0, 'S', 0, nullptr};
  std::string path = std::string(name) + ".REP";
  if (!readReportFile(path.c_str())) {
    std::string message = std::string("\aNo REPort File found for ") + name + "!\a";
    stdoutText(message.c_str());
    platformExit(1);
  }
}

namespace {

// The scan targets of "%d %d %d %s": one set for the whole file, so a short line
// keeps what an earlier line put into the fields it lacks.
struct ReportFields {
  int16_t code = 0;
  int16_t size1 = 0;
  int16_t size2 = 0;
  char word[80] = {};
};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// "%d": blanks, an optional sign, digits. Saturates beyond 16 bits.
bool scanNumber(const char*& p, int16_t& target) {
  const char* q = p;
  while (isBlank(*q)) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  int64_t value = 0;
  for (; *q >= '0' && *q <= '9'; ++q)
    if (value <= 32768) value = value * 10 + (*q - '0');
  target = saturate16(negative ? -value : value);
  p = q;
  return true;
}

// "%s": blanks, then a run of non-blank characters (the line holds at most 79).
bool scanWord(const char*& p, char (&target)[80]) {
  const char* q = p;
  while (isBlank(*q)) ++q;
  if (*q == 0) return false;
  int n = 0;
  while (*q && !isBlank(*q) && n < int(sizeof target) - 1) target[n++] = *q++;
  target[n] = 0;
  p = q;
  return true;
}

// Number of fields converted, as sscanf(line, "%d %d %d %s") counts them.
int scanReportLine(const char* line, ReportFields& f) {
  const char* p = line;
  if (!scanNumber(p, f.code)) return 0;
  if (!scanNumber(p, f.size1)) return 1;
  if (!scanNumber(p, f.size2)) return 2;
  if (!scanWord(p, f.word)) return 3;
  return 4;
}

// The kind the shape word names; its own kind when the word names none.
char kindOfWord(const char* word, char kind) {
  switch (word[0]) {
    case 'A': return 'H';
    case 'O': return word[1] == 'V' ? 'V' : 'P';
    case 'R': return word[1] == 'N' ? 'R' : 'O';
    case 'L': return 'R';
    case 'S': return 'S';
    case 'T': return 'F';
    default: return kind;
  }
}

}  // namespace

bool readReportFile(const char* path) {
  TextFile* file = textOpen(path);
  if (!file) return false;
  ReportFields fields;
  char line[80];
  while (textReadLine(file, line, sizeof line)) {
    if (line[0] == 0x01) line[0] = ' ';
    if (scanReportLine(line, fields) < 2) continue;
    // Entry 0 is the mask build's template slot, so it never takes a report line.
    if (fields.code < 1 || fields.code >= apertureCount) continue;
    ApertureEntry& entry = apertureTable[fields.code];
    entry.sizeX = fields.size1;
    entry.sizeY = fields.size2 == 0 ? fields.size1 : fields.size2;
    entry.kind = kindOfWord(fields.word, entry.kind);
  }
  textClose(file);
  return true;
}

void allocateMask(int d) {
  if (d < 0 || d >= apertureCount) return;
  ApertureEntry& entry = apertureTable[d];
  if (entry.mask) freeMask(d);
  int32_t bytes = entry.maskDots > 0 ? int32_t(entry.maskDots) * entry.maskDots : 0;
  entry.mask = bytes > 0 ? static_cast<uint8_t*>(farAlloc(size_t(bytes))) : nullptr;
  if (!entry.mask) {
    stdoutText("ERROR: FARMALLOC for Aperture Shape failed\n");
    terminateRun();
  }
  std::memset(entry.mask, ' ', size_t(bytes));
}

void freeMask(int d) {
  if (d < 0 || d >= apertureCount) return;
  // Recorded as none before the release: a break in between may only lose the block.
  uint8_t* mask = apertureTable[d].mask;
  apertureTable[d].mask = nullptr;
  farFree(mask);
}
