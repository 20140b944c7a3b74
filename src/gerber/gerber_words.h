// The word lookup shared by the extents and plot passes.
#pragma once
#include <cstdint>

struct GerberWord {
  bool present = false;    // the upper-case letter occurs in the line
  bool hasNumber = false;  // a "%d" number could be read behind its first occurrence
  int16_t value = 0;       // that number; numbers beyond 16 bits saturate
};

GerberWord findWord(const char* line, char letter);

// The words of one line that the passes look up, found in one scan of the line:
// each is what findWord gives for its letter.
struct GerberLine {
  GerberWord x, y, d, m, g;
};
GerberLine scanGerberLine(const char* line);

// Gerber lines are read in pieces of at most 79 characters: an 80-byte line buffer.
constexpr int gerberLineBufferSize = 80;
