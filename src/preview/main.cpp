// gerberplot-preview: turns a PCL raster stream into one PNG or PBM image per page
// and prints what each page holds.
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "preview/pcl_reader.h"

namespace {

// Reads a whole PCL stream into memory, has readPcl split it into pages, prints one line per page
// and, unless images are switched off, writes the pages that have a size to image files. The name
// pattern is settled and checked before the input is read, so a bad command line ends the run
// early. A page to be written passes through reductionFor, reducePage and then writePbm or
// writePng; an unshrunk page takes the same path with factor 1, so the writers deal with a single
// page form. Read and write failures come back as false, and main turns them into messages and
// exit codes.
constexpr int exitOk = 0;
constexpr int exitUsage = 1;  // also I/O errors
constexpr int exitBadStream = 2;
constexpr const char* programName = "gerberplot-preview";

const char* const usageText =
    "Usage: gerberplot-preview [options] [FILE|-]\n"
    "Reads a PCL raster stream from FILE (or standard input when FILE is - or missing)\n"
    "and writes every page as an image.\n"
    "\n"
    "Options:\n"
    "  -o, --output PATTERN  image names; %d is the page number, %% a percent sign\n"
    "                        (default: FILE without extension + \"-%d.png\", or\n"
    "                        \"page-%d.png\" for standard input)\n"
    "      --png             write PNG images (default)\n"
    "      --pbm             write PBM (P4) images; also chosen by a .pbm PATTERN\n"
    "  -r, --reduce N        shrink by the integer factor N (N x N dots per pixel)\n"
    "  -s, --fit WxH         shrink by the smallest integer factor that fits each page\n"
    "                        into W x H pixels (with -r the larger factor wins)\n"
    "  -n, --no-images       print the page list only, write no images\n"
    "  -h, --help            show this text\n"
    "\n"
    "A shrunk PBM pixel is black when any of its dots is black. A shrunk PNG pixel is\n"
    "white when all its dots are white, otherwise grey from 50% (one dot) to black\n"
    "(all dots), so one-dot tracks stay visible.\n"
    "Exit codes: 0 done, 1 usage or I/O error, 2 the stream cannot be read.\n";

enum class ImageFormat { Png, Pbm };

struct Options {
  std::string input = "-";
  std::string pattern;  // empty: derived from input
  bool formatGiven = false;
  ImageFormat format = ImageFormat::Png;
  int reduce = 1;
  int fitWidth = 0;  // 0: no fit
  int fitHeight = 0;
  bool writeImages = true;
};

// A page shrunk by an integer factor: for each pixel its black dots and its dot count.
struct Reduced {
  int width = 0;
  int height = 0;
  // Both vectors hold width * height entries, row by row from the top, so pixel (x, y) is at y *
  // width + x. The dot count is kept per pixel because the last column and the last row may cover
  // fewer dots than the others.
  std::vector<uint32_t> black;
  std::vector<uint32_t> area;
};

// Returns the exit code so that a caller can report and leave in one statement.
int usageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", programName, message.c_str(), programName);
  return exitUsage;
}

// Takes digits only, so signs, spaces and an empty text fail. The limit of six digits keeps the
// value at 999999 or below, which atoi can convert without overflow. A text such as "0" fails too,
// but only after value was overwritten, so value counts only when the result is true.
bool parsePositive(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  value = std::atoi(text.c_str());
  return value > 0;
}

// Splits at the first x, so "10x20x30" fails: the second part "20x30" is not all digits. The width
// may already be stored when the height turns out to be bad.
bool parseSize(const std::string& text, int& w, int& h) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  return parsePositive(text.substr(0, x), w) && parsePositive(text.substr(x + 1), h);
}

bool endsWithPbm(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".pbm";
}

// Returns -1 to go on, otherwise the exit code.
int parseArguments(int argc, char** argv, Options& options) {
  bool inputGiven = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" is an input name, not an option. After "--" even a name that starts with a dash
    // lands here.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      if (inputGiven) return usageError("only one input file may be given");
      options.input = arg;
      inputGiven = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    // Brings the spellings to one name and value: "--reduce=4" is cut at the equals sign, "-r4"
    // after its second character, and "-r 4" leaves hasValue false for takeValue to fetch the 4.
    // Short options cannot be bundled, since "-nh" reads as -n with the value "h" and is refused.
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        hasValue = true;
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
      hasValue = true;
    }
    // Moves i past the argument it consumes, so the loop does not see the value again as an option
    // or a file. It takes the next argument whatever it looks like, even one that starts with a
    // dash. Call it once per option.
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    auto noValue = [&]() -> bool { return !hasValue; };
    if (name == "-h" || name == "--help") {
      if (!noValue()) return usageError("option '" + name + "' takes no value");
      std::fputs(usageText, stdout);
      // This is 0, which main also takes as a reason to stop; only -1 lets the run go on.
      return exitOk;
    } else if (name == "-o" || name == "--output") {
      if (!takeValue() || value.empty()) return usageError("option '" + name + "' needs a name pattern");
      options.pattern = value;
    } else if (name == "--png" || name == "--pbm") {
      if (!noValue()) return usageError("option '" + name + "' takes no value");
      options.format = name == "--pbm" ? ImageFormat::Pbm : ImageFormat::Png;
      options.formatGiven = true;
    } else if (name == "-r" || name == "--reduce") {
      if (!takeValue() || !parsePositive(value, options.reduce)) {
        return usageError("option '" + name + "' needs a whole number of at least 1");
      }
    } else if (name == "-s" || name == "--fit") {
      if (!takeValue() || !parseSize(value, options.fitWidth, options.fitHeight)) {
        return usageError("option '" + name + "' needs a size such as 1920x1080");
      }
    } else if (name == "-n" || name == "--no-images") {
      if (!noValue()) return usageError("option '" + name + "' takes no value");
      options.writeImages = false;
    } else {
      return usageError("unknown option '" + arg + "'");
    }
  }
  // Done after the loop so that the order of -o and --png or --pbm does not matter: an explicit
  // format wins over the pattern's ending.
  if (!options.formatGiven && endsWithPbm(options.pattern)) options.format = ImageFormat::Pbm;
  return -1;
}

// Checks the pattern: only %d and %% may follow a percent sign.
bool patternValid(const std::string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 >= pattern.size() || (pattern[i + 1] != 'd' && pattern[i + 1] != '%')) return false;
    // Steps over the second character of the pair. Without this, the closing percent sign of
    // "100%%.png" would be checked as the start of a new pair and refused.
    ++i;
  }
  return true;
}

// Builds a pattern, not a finished name: "plots/board.pcl" becomes "plots/board-%d.png", and
// imageName fills in the page number later.
std::string defaultPattern(const std::string& input, ImageFormat format) {
  const char* extension = format == ImageFormat::Pbm ? ".pbm" : ".png";
  if (input == "-") return std::string("page-%d") + extension;
  std::string base = input;
  const size_t slash = base.find_last_of('/');
  const size_t dot = base.find_last_of('.');
  // A dot counts as the start of an extension only when it lies in the last path part and is not
  // that part's first character. In "jobs.old/board" the dot comes before the slash, so nothing is
  // cut.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) base.erase(dot);
  std::string escaped;
  for (char c : base) {
    escaped += c;
    // A percent sign from the file name is doubled so that it passes patternValid and comes out of
    // imageName as a single one.
    if (c == '%') escaped += '%';
  }
  return escaped + "-%d" + extension;
}

// Without a %d, several pages get "-N" before the name's extension.
std::string imageName(const std::string& pattern, int page, int pageCount) {
  std::string name;
  bool numbered = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Relies on patternValid having run: whatever follows a percent sign and is not 'd' is taken
    // to be the second half of "%%".
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'd') {
        name += std::to_string(page);
        numbered = true;
      } else {
        name += '%';
      }
      ++i;
    } else {
      name += pattern[i];
    }
  }
  // Keeps the pages from overwriting each other: page 3 of 12 with "out.png" becomes "out-3.png".
  // With a single page the name stays as typed. A dot in a directory name does not count, so
  // "v1.2/out" becomes "v1.2/out-3".
  if (!numbered && pageCount > 1) {
    const size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
    name.insert(dot, "-" + std::to_string(page));
  }
  return name;
}

bool readInput(const std::string& input, std::vector<uint8_t>& bytes) {
  std::FILE* file = input == "-" ? stdin : std::fopen(input.c_str(), "rb");
  if (!file) return false;
  uint8_t buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  // fread returns 0 both at the end and on an error, so ferror has to tell them apart. It must be
  // asked before the file is closed.
  const bool ok = !std::ferror(file);
  if (file != stdin) std::fclose(file);
  return ok;
}

// Rounds both quotients up, as rounding down would leave the page larger than the box. A page of
// 2400 x 3300 dots with 1920x1080 gives 2 for the width and 4 for the height; the larger one wins,
// and the image is 600 x 825. fitHeight is set whenever fitWidth is, because parseSize demands
// both.
int reductionFor(const PclPage& page, const Options& options) {
  int factor = options.reduce;
  if (options.fitWidth > 0) {
    factor = std::max(factor, (page.width + options.fitWidth - 1) / options.fitWidth);
    factor = std::max(factor, (page.height + options.fitHeight - 1) / options.fitHeight);
  }
  return std::max(factor, 1);
}

// Sizes are rounded up so that dots left over at the right and bottom edge get a pixel of their
// own. With 10 rows and factor 4 there are 3 pixel rows, and the last covers just 2 dot rows; its
// smaller area keeps its grey in proportion.
Reduced reducePage(const PclPage& page, int factor) {
  Reduced r;
  r.width = (page.width + factor - 1) / factor;
  r.height = (page.height + factor - 1) / factor;
  r.black.assign(static_cast<size_t>(r.width) * r.height, 0);
  r.area.assign(r.black.size(), 0);
  for (int py = 0; py < r.height; ++py) {
    const uint32_t rowsIn = static_cast<uint32_t>(std::min(factor, page.height - py * factor));
    for (int px = 0; px < r.width; ++px) {
      const uint32_t columnsIn = static_cast<uint32_t>(std::min(factor, page.width - px * factor));
      r.area[static_cast<size_t>(py) * r.width + px] = rowsIn * columnsIn;
    }
  }
  for (int y = 0; y < page.height; ++y) {
    const std::vector<uint8_t>& row = page.rows[y];
    uint32_t* line = &r.black[static_cast<size_t>(y / factor) * r.width];
    // Rows may be shorter than the page is wide; the missing dots add nothing and so stay white.
    // Blank bytes are skipped because most of a drawing tends to be empty.
    for (size_t byte = 0; byte < row.size(); ++byte) {
      if (row[byte] == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        // The highest bit is the leftmost dot. With factor 4, bit 2 of byte 1 is dot 10 and counts
        // for pixel 2.
        if ((row[byte] >> (7 - bit)) & 1) ++line[(static_cast<int>(byte) * 8 + bit) / factor];
      }
    }
  }
  return r;
}

// Grey value of a shrunk pixel: white only when empty, at most 50% light otherwise.
uint8_t greyOf(uint32_t black, uint32_t area) {
  if (black == 0) return 255;
  // One black dot among 4 gives a darkness of 0.625 and the grey 96; 4 among 4 give 1.0 and the
  // grey 0. The 0.5 in the return rounds to the nearest value.
  const double darkness = 0.5 + 0.5 * static_cast<double>(black) / area;
  return static_cast<uint8_t>(255.0 - 255.0 * darkness + 0.5);
}

// One packed row of a shrunk page, 1 = black, as PBM wants it.
std::vector<uint8_t> packedRow(const Reduced& r, int y) {
  std::vector<uint8_t> row((static_cast<size_t>(r.width) + 7) / 8, 0);
  for (int x = 0; x < r.width; ++x) {
    // A single black dot makes the pixel black, so thin lines survive shrinking. Unused bits at
    // the end of the last byte stay 0, which is white here.
    if (r.black[static_cast<size_t>(y) * r.width + x] != 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  return row;
}

bool writePbm(const std::string& name, const Reduced& r) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  std::fprintf(file, "P4\n%d %d\n", r.width, r.height);
  for (int y = 0; y < r.height; ++y) {
    const std::vector<uint8_t> row = packedRow(r, y);
    std::fwrite(row.data(), 1, row.size(), file);
  }
  const bool ok = !std::ferror(file);
  // fclose writes out what is still buffered, so a full disk may show up only here. It comes first
  // in the expression so that the file is closed even when ok is false.
  return std::fclose(file) == 0 && ok;
}

// Unshrunk pages go out as 1-bit grey (0 = black), shrunk ones as 8-bit grey.
bool writePng(const std::string& name, const Reduced& r, bool bilevel) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    return false;
  }
  std::vector<uint8_t> row;
  // libpng reports its errors by jumping back to this point, so a failure in any png call below
  // ends in this branch, which frees both structures and closes the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(r.width), static_cast<png_uint_32>(r.height), bilevel ? 1 : 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const png_uint_32 dotsPerMetre = static_cast<png_uint_32>(pclDotsPerInch / 0.0254 + 0.5);
  // The density is stored only for unshrunk pages, where one pixel is one dot; 300 dots per inch
  // come to 11811 per metre. After shrinking, this figure would give the wrong paper size.
  if (bilevel) png_set_pHYs(png, info, dotsPerMetre, dotsPerMetre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int y = 0; y < r.height; ++y) {
    if (bilevel) {
      row = packedRow(r, y);
      // packedRow marks black with 1, while 1-bit grey in PNG has 0 for black, so the bits are
      // flipped.
      for (uint8_t& b : row) b = static_cast<uint8_t>(~b);
    } else {
      row.resize(static_cast<size_t>(r.width));
      for (int x = 0; x < r.width; ++x) {
        const size_t i = static_cast<size_t>(y) * r.width + x;
        row[x] = greyOf(r.black[i], r.area[i]);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = parseArguments(argc, argv, options);
  if (parsed >= 0) return parsed;
  if (options.pattern.empty()) options.pattern = defaultPattern(options.input, options.format);
  if (!patternValid(options.pattern)) {
    return usageError("the name pattern '" + options.pattern + "' may hold only %d and %%");
  }
  const std::string inputName = options.input == "-" ? "standard input" : options.input;

  std::vector<uint8_t> bytes;
  if (!readInput(options.input, bytes)) {
    std::fprintf(stderr, "%s: cannot read %s\n", programName, inputName.c_str());
    return exitUsage;
  }
  PclStream stream;
  std::string error;
  if (!readPcl(bytes.data(), bytes.size(), stream, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", programName, inputName.c_str(), error.c_str());
    return exitBadStream;
  }

  const int pageCount = static_cast<int>(stream.pages.size());
  std::printf("%s: %zu bytes, %d page%s, %zu raster rows\n", inputName.c_str(), bytes.size(), pageCount,
              pageCount == 1 ? "" : "s", stream.rows.size());
  for (int p = 0; p < pageCount; ++p) {
    const PclPage& page = stream.pages[p];
    std::printf("page %d: %d x %d dots (%.2f x %.2f in)", p + 1, page.width, page.height,
                static_cast<double>(page.width) / pclDotsPerInch, static_cast<double>(page.height) / pclDotsPerInch);
    const PclBox box = page.boundingBox();
    if (box.empty()) {
      std::printf(", no black dots");
    } else {
      const long long black = page.blackDots();
      std::printf(", %lld black dot%s, drawing x %d..%d y %d..%d", black, black == 1 ? "" : "s", box.x0, box.x1,
                  box.y0, box.y1);
    }
    if (!page.ejected) std::printf(", not ejected");
    if (!options.writeImages) {
      std::printf("\n");
      continue;
    }
    // A form feed without rows gives a page without a size, and rows of zero bytes give one
    // without width. PNG does not allow an image with a zero side, so such pages are only listed.
    if (page.width == 0 || page.height == 0) {
      std::printf(", no image (blank sheet)\n");
      continue;
    }
    const int factor = reductionFor(page, options);
    const Reduced reduced = reducePage(page, factor);
    const std::string name = imageName(options.pattern, p + 1, pageCount);
    // Factor 1 selects 1-bit PNG: each pixel is then one dot, and grey would add nothing.
    const bool written = options.format == ImageFormat::Pbm ? writePbm(name, reduced)
                                                            : writePng(name, reduced, factor == 1);
    std::printf(" -> %s (%d x %d pixels", name.c_str(), reduced.width, reduced.height);
    if (factor > 1) std::printf(", reduced %dx", factor);
    std::printf(")\n");
    if (!written) {
      // Pushes out the page line first, so that the error message follows it when both streams go
      // to the same place. The run stops at this page, and images already written stay.
      std::fflush(stdout);
      std::fprintf(stderr, "%s: cannot write %s\n", programName, name.c_str());
      return exitUsage;
    }
  }
  return exitOk;
}
