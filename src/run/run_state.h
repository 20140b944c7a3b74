// RunState: the one record of run-wide options, page geometry, extents, per-file
// sizes, resources to release and progress; with the scale constants.
#pragma once
#include <cstdint>

struct OutFile;

constexpr float defaultScale = 3.338f;  // mils per dot at program start and after "-o"
constexpr double baseScale = 3.338;     // zoom z gives scale = baseScale / z
constexpr double fitMargin = 1.001;     // fit to page leaves the drawing 0.1 % smaller
constexpr float roundingAddend = 0.5f;
constexpr float percentFactor = 100.0f;
constexpr float pageWidthDots = 2336.0f;

constexpr int outputFileNameSize = 80;  // 79 characters and the NUL

struct RunState {
  float scale = defaultScale;          // mils per printer dot for the current file
  int16_t printerPort = 0;             // 0 = LPT1, 1 = LPT2
  int16_t currentAperture = 0;         // D-code selected in the plot pass; never reset
  static constexpr int16_t blockWidthDots = 2336;  // dots across a block, page, page column
  static constexpr int16_t blockRows = 200;        // raster rows in one block
  static constexpr int16_t blockRowBytes = 292;    // bytes in one block row
  int16_t maxX = 0;                    // largest X, aperture half size included
  int16_t minX = 32767;                // smallest X
  int16_t maxY = 0;                    // largest flipped Y
  int16_t minY = 32767;                // smallest flipped Y
  int16_t extentX = 0;                 // width across the page in mils (turned: the Y extent)
  int16_t extentY = 0;                 // height down the page in mils (turned: the X extent)
  int16_t rotateMode = -1;             // -1 turn when necessary, 0 never, 1 always
  int16_t ejectPerFile = 1;            // 1 = form feed after every file
  int16_t fitToPage = 0;               // 1 = scale each file to fill one page
  int16_t emsHandle = -1;              // > 0: the live expanded-memory allocation
  int16_t lastPageColumn = -1;         // page of the block last sent for this file, -1 none
  int16_t lastPageRow = -1;
  int16_t emsMappedBlock = -1;         // block whose pages are in the page frame, -1 none
  static constexpr int16_t blocksPerPageColumn = 48;
  int32_t startTime = 0;               // calendar seconds when the arguments were first read
  int16_t dotsX = 0;                   // drawing width in dots
  int16_t dotsY = 0;                   // drawing height in dots
  char versionText[7] = {};            // "X2.14 " and the NUL
  OutFile* outputFile = nullptr;       // the "-f" file; null = output to printerPort
  int16_t emsKB = 0;                   // expanded memory handed to blocks in this file
  int16_t baseKB = 0;                  // conventional memory handed to blocks in this file
  char outputFileName[outputFileNameSize] = {};  // the name given with the last "-f"
};

extern RunState runState;

// Mils to dots: trunc(mils / scale + 0.5) with scale and 0.5 single precision and the
// arithmetic in double; results beyond 16 bits saturate to -32768..32767.
int16_t milsToDots(double mils);

// Saturates a 32-bit value to the 16-bit signed range.
inline int16_t saturate16(int64_t value) {
  return value > 32767 ? int16_t(32767) : value < -32768 ? int16_t(-32768) : int16_t(value);
}
