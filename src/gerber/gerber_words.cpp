// The word lookup of the Gerber passes: the first occurrence of a letter anywhere in
// the line, and the "%d" number behind it.
#include "gerber/gerber_words.h"

#include <cstring>

#include "run/run_state.h"

GerberWord findWord(const char* line, char letter) {
  GerberWord word;
  if (letter == 0) return word;  // strchr would find the terminator
  const char* p = std::strchr(line, letter);
  if (!p) return word;
  word.present = true;
  ++p;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return word;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value <= 32768) value = value * 10 + (*p - '0');  // enough to saturate
  word.hasNumber = true;
  word.value = saturate16(negative ? -value : value);
  return word;
}
