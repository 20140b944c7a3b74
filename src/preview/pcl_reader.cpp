// The strict PCL raster reader: a byte scanner that places raster rows on pages and
// names the offset of the first byte it cannot accept.
#include "preview/pcl_reader.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace {

// Walks once through the bytes of a PCL stream and fills a PclStream with pages, row records,
// command counts and a short outline of the commands. Reader holds the position on the current
// page and the raster state; run hands each escape sequence to command, which passes row data to
// row, while form feeds close pages. The first byte that does not fit stops everything: fail
// stores the message and its false result is passed up to readPcl. The PclPage methods further
// down query the finished rows.
constexpr uint8_t escByte = 0x1B;
constexpr uint8_t formFeedByte = 0x0C;
constexpr uint8_t lineFeedByte = 0x0A;
constexpr uint8_t carriageReturnByte = 0x0D;

// A space is shown as 0x20, because ' ' in quotes would be hard to see in a message.
std::string describeByte(uint8_t b) {
  char text[16];
  if (b > 0x20 && b < 0x7F) {
    std::snprintf(text, sizeof text, "'%c'", static_cast<char>(b));
  } else {
    std::snprintf(text, sizeof text, "0x%02X", b);
  }
  return text;
}

// Keeps references to the caller's stream and error text, so both must outlive it. One object
// serves one stream, since nothing resets its state between runs.
struct Reader {
  Reader(const uint8_t* d, size_t n, PclStream& o, std::string& e) : data(d), size(n), out(o), error(e) {}

  const uint8_t* data;
  size_t size;
  PclStream& out;
  std::string& error;

  bool rasterOn = false;
  PclPage page;
  bool pageMarked = false;  // a row arrived since the last eject
  int y = 0;
  int pendingRows = 0;  // rows not yet written into the outline

  bool fail(size_t offset, const std::string& what) {
    error = "byte " + std::to_string(offset) + ": " + what;
    return false;
  }

  // Rows still waiting are written first, which keeps the outline in stream order. A page with
  // three rows may read "R A 3W B FF".
  void token(const char* name) {
    flushRows();
    if (!out.outline.empty()) out.outline += ' ';
    out.outline += name;
  }

  void flushRows() {
    if (pendingRows == 0) return;
    if (!out.outline.empty()) out.outline += ' ';
    out.outline += std::to_string(pendingRows) + "W";
    pendingRows = 0;
  }

  // The height ends at the last row received, so line feeds after it add nothing. rasterOn is left
  // alone: raster graphics opened on one page stay open on the next.
  void closePage(bool ejected) {
    page.ejected = ejected;
    page.height = static_cast<int>(page.rows.size());
    out.pages.push_back(std::move(page));
    page = PclPage{};
    pageMarked = false;
    y = 0;
  }

  // Reads the decimal number at pos; on success pos is the byte after its digits.
  bool number(size_t& pos, const char* after, int& value) {
    if (pos >= size) return fail(pos, std::string("stream ends before the number after ") + after);
    if (data[pos] < '0' || data[pos] > '9') {
      return fail(pos, "expected a number after " + std::string(after) + ", found " + describeByte(data[pos]));
    }
    const size_t start = pos;
    int64_t v = 0;
    while (pos < size && data[pos] >= '0' && data[pos] <= '9') {
      // A lone 0 passes, but "00" and "07" fail at their second digit.
      if (pos > start && data[start] == '0') return fail(start, "number with a leading zero");
      v = v * 10 + (data[pos] - '0');
      // Checked after each digit, so v stays small and a long run of digits cannot overflow it.
      // The limit holds for every number in the stream, not just for row lengths.
      if (v > pclMaxRowBytes) return fail(start, "number larger than " + std::to_string(pclMaxRowBytes));
      ++pos;
    }
    value = static_cast<int>(v);
    return true;
  }

  // Only looks at the byte; the caller moves pos past it.
  bool expect(size_t pos, uint8_t wanted, const char* what) {
    if (pos >= size) return fail(pos, std::string("stream ends, expected ") + what);
    if (data[pos] != wanted) return fail(pos, std::string("expected ") + what + ", found " + describeByte(data[pos]));
    return true;
  }

  // ESC at pos; on success pos is the byte after the command (and a row's data).
  bool command(size_t& pos) {
    // Remembers where the ESC is, because pos moves on. start + 3 is then the first digit, which
    // messages about a refused value point to.
    const size_t start = pos;
    if (pos + 1 >= size) return fail(pos + 1, "stream ends inside an escape sequence");
    if (data[pos + 1] != '*') return fail(pos + 1, "unknown escape sequence ESC " + describeByte(data[pos + 1]));
    if (pos + 2 >= size) return fail(pos + 2, "stream ends inside an escape sequence");
    const uint8_t group = data[pos + 2];
    pos += 3;
    int value = 0;
    switch (group) {
      case 't':
        if (!number(pos, "ESC*t", value)) return false;
        if (!expect(pos, 'R', "'R' after the resolution")) return false;
        if (value != pclDotsPerInch) {
          return fail(start + 3, "resolution " + std::to_string(value) + " not supported (only 300)");
        }
        ++pos;
        ++out.resolutionCommands;
        token("R");
        return true;
      case 'r':
        // The end command has no number, so it must be tried before number is called. At the end
        // of the stream both tests fall through, and number reports the cut.
        if (pos < size && data[pos] == 'B') {
          ++pos;
          rasterOn = false;
          ++out.rasterEnds;
          token("B");
          return true;
        }
        if (pos < size && (data[pos] < '0' || data[pos] > '9')) {
          return fail(pos, "expected a start mode or 'B' after ESC*r, found " + describeByte(data[pos]));
        }
        if (!number(pos, "ESC*r", value)) return false;
        if (!expect(pos, 'A', "'A' after the raster start mode")) return false;
        if (value != 0) {
          return fail(start + 3, "raster start mode " + std::to_string(value) + " not supported (only 0, the left edge)");
        }
        ++pos;
        rasterOn = true;
        ++out.rasterStarts;
        token("A");
        return true;
      case 'b':
        return row(start, pos);
      default:
        return fail(start + 2, "unknown command ESC * " + describeByte(group));
    }
  }

  bool row(size_t start, size_t& pos) {
    int n = 0;
    if (!number(pos, "ESC*b", n)) return false;
    if (!expect(pos, 'W', "'W' after the row length")) return false;
    ++pos;
    if (!rasterOn) return fail(start, "raster row outside raster graphics (no ESC*r0A before it)");
    // Compares with the bytes that are left instead of adding n to pos; pos is never beyond size
    // here, so the subtraction cannot wrap.
    if (size - pos < static_cast<size_t>(n)) {
      return fail(pos, "row of " + std::to_string(n) + " bytes cut short by the end of the stream (" +
                           std::to_string(size - pos) + " present)");
    }
    if (y >= pclMaxPageHeight) {
      return fail(start, "page taller than " + std::to_string(pclMaxPageHeight) + " dots");
    }
    // Rows that line feeds skipped come into being here as empty vectors, which read as white. y
    // is never less than the number of rows, so the resize does not drop any.
    page.rows.resize(static_cast<size_t>(y) + 1);
    page.rows[y].assign(data + pos, data + pos + n);
    page.width = std::max(page.width, n * 8);
    // The current page joins out.pages only when it is closed, so the size of that list is already
    // this page's index, counted from 0.
    out.rows.push_back(PclRowInfo{static_cast<int>(out.pages.size()), y, n, start});
    pageMarked = true;
    ++y;
    ++pendingRows;
    pos += n;
    return true;
  }

  bool run() {
    size_t pos = 0;
    while (pos < size) {
      const uint8_t b = data[pos];
      if (b == escByte) {
        if (!command(pos)) return false;
        // command has moved pos past the whole sequence, including row data, so the step at the
        // end of the loop must be skipped.
        continue;
      }
      if (b == formFeedByte) {
        ++out.formFeeds;
        token("FF");
        closePage(true);
      } else if (b == lineFeedByte) {
        ++out.lineFeeds;
        token("LF");
        // The cap stops y from growing without bound. Reaching it is no error in itself, but a row
        // that follows is refused as too tall.
        y = std::min(y + pclLineFeedDots, pclMaxPageHeight);
      } else if (b == carriageReturnByte) {
        ++out.carriageReturns;
        token("CR");
      } else {
        return fail(pos, "unexpected byte " + describeByte(b) + " outside a command");
      }
      ++pos;
    }
    flushRows();
    // Rows after the last form feed become a page marked as not ejected. Line feeds alone do not
    // set pageMarked and so leave no page behind.
    if (pageMarked) closePage(false);
    out.rasterOpenAtEnd = rasterOn;
    return true;
  }
};

}  // namespace

// Anything outside the stored bytes is white, including the part to the right of a short row, so
// callers need no range checks. Dot 10 is in byte 1 and is moved down by 5 bits.
bool PclPage::dot(int x, int y) const {
  if (x < 0 || y < 0 || y >= static_cast<int>(rows.size())) return false;
  const std::vector<uint8_t>& r = rows[y];
  const size_t byte = static_cast<size_t>(x) / 8;
  if (byte >= r.size()) return false;
  return (r[byte] >> (7 - x % 8)) & 1;
}

int64_t PclPage::blackDots() const {
  int64_t count = 0;
  for (const std::vector<uint8_t>& r : rows) {
    for (uint8_t b : r) count += std::popcount(b);
  }
  return count;
}

PclBox PclPage::boundingBox() const {
  PclBox box;
  for (size_t y = 0; y < rows.size(); ++y) {
    const std::vector<uint8_t>& r = rows[y];
    auto first = std::find_if(r.begin(), r.end(), [](uint8_t b) { return b != 0; });
    if (first == r.end()) continue;
    auto last = std::find_if(r.rbegin(), r.rend(), [](uint8_t b) { return b != 0; });
    // Counting zero bits turns a byte position into a dot position. For the bytes 00 18 00 the
    // left edge is 8 + 3 = 11 and the right edge 8 + 7 - 3 = 12.
    const int left = static_cast<int>(first - r.begin()) * 8 + std::countl_zero(*first);
    const int right = static_cast<int>(r.rend() - last - 1) * 8 + 7 - std::countr_zero(*last);
    if (box.empty()) {
      box = PclBox{left, static_cast<int>(y), right, static_cast<int>(y)};
    } else {
      box.x0 = std::min(box.x0, left);
      box.x1 = std::max(box.x1, right);
      // Rows are visited from top to bottom, so the latest row with a black dot is the lowest, and
      // y0 keeps the value from the first one.
      box.y1 = static_cast<int>(y);
    }
  }
  return box;
}

// Clears both results first, so nothing from an earlier call remains. On failure, out still holds
// what was read up to the error, without the page that was open.
bool readPcl(const uint8_t* data, size_t size, PclStream& out, std::string& error) {
  out = PclStream{};
  error.clear();
  Reader reader(data, size, out, error);
  return reader.run();
}

bool readPcl(const std::string& bytes, PclStream& out, std::string& error) {
  return readPcl(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, error);
}

// The window may reach beyond the page, as dot answers false there and a '.' is drawn.
std::string pclPicture(const PclPage& page, int x0, int y0, int width, int height) {
  std::string picture;
  for (int y = y0; y < y0 + height; ++y) {
    for (int x = x0; x < x0 + width; ++x) picture += page.dot(x, y) ? '#' : '.';
    picture += '\n';
  }
  return picture;
}
