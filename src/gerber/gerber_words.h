// The word lookup shared by the extents and plot passes.
#pragma once
#include <cstdint>
#include <string_view>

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
// The same for a piece of a line as the reader shows it (its length known, not ended
// by a NUL); the piece ends at its first NUL, as a C string would.
GerberLine scanGerberLine(std::string_view piece);

// Gerber lines are read in pieces of at most 79 characters: an 80-byte line buffer.
constexpr int gerberLineBufferSize = 80;
