// Text files read line by line, the buffered binary output file, directory search
// with DOS wildcards and path splitting. Names are matched case-insensitively where
// the exact name does not exist.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

void platformRecordError(int error);

// ---- case-insensitive name resolution ----

static bool sameIgnoringCase(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// Resolves each component of path: the exact name when it exists, otherwise the
// first directory entry (in name order) equal to it ignoring case.
static std::string resolveName(const std::string& path) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) == 0) return path;
  std::string resolved = path[0] == '/' ? "/" : "";
  size_t start = path[0] == '/' ? 1 : 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    std::string candidate = resolved + part;
    if (stat(candidate.c_str(), &info) != 0) {
      std::vector<std::string> names;
      if (DIR* dir = opendir(resolved.empty() ? "." : resolved.c_str())) {
        while (dirent* entry = readdir(dir))
          if (sameIgnoringCase(part, entry->d_name)) names.push_back(entry->d_name);
        closedir(dir);
      }
      std::sort(names.begin(), names.end());
      if (!names.empty()) candidate = resolved + names.front();
    }
    resolved = candidate;
    if (slash < path.size()) resolved += '/';
  }
  return resolved;
}

// ---- text files ----

// The file is taken in large blocks and the pieces are cut from the block, rather
// than a library call per character.
constexpr size_t textBlockBytes = 64 * 1024;

struct TextFile {
  std::FILE* stream;
  bool ended = false;  // Ctrl-Z seen: the rest of the file is not text, and the block is dropped
  size_t next = 0, filled = 0;  // unread bytes of the block: [next, filled)
  unsigned char block[textBlockBytes];
  std::vector<char> piece;  // a viewed piece that could not be shown in the block
};

// The first index from i on, below end, whose byte is at or below 1Ah; end if none.
// Eight bytes at a time: in x - 0x1B.. with ~x, a byte's top bit survives only for
// bytes below 1Bh or above a borrow from such a byte, so the lowest one is exact.
static size_t plainBytes(const unsigned char* from, size_t i, size_t end) {
  constexpr uint64_t ones = 0x0101010101010101u, tops = 0x8080808080808080u;
  for (; i + 8 <= end; i += 8) {
    uint64_t word;
    std::memcpy(&word, from + i, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    if (const uint64_t low = (word - 0x1B * ones) & ~word & tops) return i + size_t(std::countr_zero(low) / 8);
  }
  while (i < end && from[i] > 0x1A) ++i;
  return i;
}

// Lines of fewer characters than this, LF not counted, are cut in one step.
constexpr size_t shortLine = 32;

// False at the end of the file.
static bool refill(TextFile* file) {
  if (file->next < file->filled) return true;
  file->next = 0;
  file->filled = std::fread(file->block, 1, textBlockBytes, file->stream);
  return file->filled > 0;
}

// Files still open when the program ends (a break or a fatal error inside a pass)
// are closed by platformExit, so the exit leaves no stream behind.
static std::vector<TextFile*> openTextFiles;

void platformCloseTextFiles() {
  for (TextFile* file : openTextFiles) {
    std::fclose(file->stream);
    delete file;
  }
  openTextFiles.clear();
}

TextFile* textOpen(const char* path) {
  platformCheckBreak();
  std::string name = resolveName(path);
  struct stat info;
  if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    platformRecordError(EISDIR);
    return nullptr;
  }
  std::FILE* stream = std::fopen(name.c_str(), "r");
  if (!stream) {
    platformRecordError(errno);
    return nullptr;
  }
  TextFile* file = new TextFile;
  file->stream = stream;
  openTextFiles.push_back(file);
  return openTextFiles.back();
}

// The bytes stored, the NUL not counted; 0 at the end of the file.
static int readPiece(TextFile* file, char* buffer, int size);

bool textReadLine(TextFile* file, char* buffer, int size) {
  platformCheckBreak();
  if (!file || !buffer || size < 2 || file->ended) return false;  // size 1 would never progress
  // The usual line: short, ended by LF, and wholly in the block with a byte to spare.
  if (file->filled - file->next >= size_t(size) && size_t(size) > shortLine) {
    const unsigned char* from = file->block + file->next;
    const size_t plain = plainBytes(from, 0, shortLine);
    if (plain < shortLine && from[plain] == '\n') {
      std::memcpy(buffer, from, plain + 1);
      buffer[plain + 1] = 0;
      file->next += plain + 1;
      return true;
    }
  }
  return readPiece(file, buffer, size) > 0;
}

// A piece that textReadView cannot show in the block: copied out as textReadLine does.
[[gnu::noinline]] static bool readViewPiece(TextFile* file, int size, std::string_view& piece) {
  if (size < 2 || file->ended) return false;
  if (file->piece.size() < size_t(size)) file->piece.resize(size_t(size));
  const int used = readPiece(file, file->piece.data(), size);
  piece = std::string_view(file->piece.data(), size_t(used));
  return used > 0;
}

bool textReadView(TextFile* file, int size, std::string_view& piece) {
  platformCheckBreak();
  if (!file) return false;
  // The usual line: up to its LF wholly in the block, with no CR or Ctrl-Z before it,
  // shown where it lies. Too small a size or an ended file leave no room here.
  const unsigned char* from = file->block + file->next;
  const size_t room = std::min(size_t(std::max(size, 1) - 1), file->filled - file->next);
  for (size_t plain = 0;; ++plain) {
    plain = plainBytes(from, plain, room);
    if (plain == room) break;
    const unsigned char c = from[plain];
    if (c == '\n') {
      piece = std::string_view(reinterpret_cast<const char*>(from), plain + 1);
      file->next += plain + 1;
      return true;
    }
    if (c == '\r' || c == 0x1A) break;
  }
  return readViewPiece(file, size, piece);
}

// Any piece: up to size - 1 bytes, the line end made one LF, across blocks.
[[gnu::noinline]] static int readPiece(TextFile* file, char* buffer, int size) {
  int used = 0;
  while (used < size - 1 && refill(file)) {
    // Copy up to the first byte that needs a look of its own: LF, CR or Ctrl-Z, all
    // at or below 1Ah.
    const unsigned char* from = file->block + file->next;
    const size_t room = std::min(size_t(size - 1 - used), file->filled - file->next);
    size_t plain = 0;
    for (;;) {
      plain = plainBytes(from, plain, room);
      if (plain == room || from[plain] == '\n' || from[plain] == '\r' || from[plain] == 0x1A) break;
      ++plain;  // another control character, NUL included: kept as it is
    }
    std::memcpy(buffer + used, from, plain);
    used += int(plain);
    file->next += plain;
    if (plain == room) continue;
    const unsigned char c = file->block[file->next++];
    if (c == 0x1A) {
      file->ended = true;
      file->filled = file->next;
      break;
    }
    if (c == '\n') {
      buffer[used++] = '\n';
      break;
    }
    // CR: with an LF behind it one line end, otherwise a character like any other.
    if (refill(file) && file->block[file->next] == '\n') {
      ++file->next;
      buffer[used++] = '\n';
      break;
    }
    buffer[used++] = '\r';
  }
  buffer[used] = 0;
  return used;
}

void textClose(TextFile* file) {
  // One that the program's end closed already is gone (only a test's exit unwinds to
  // a close after that).
  auto open = std::find(openTextFiles.begin(), openTextFiles.end(), file);
  if (!file || open == openTextFiles.end()) return;
  openTextFiles.erase(open);
  std::fclose(file->stream);
  delete file;
  platformCheckBreak();
}

// ---- binary output ----

struct OutFile {
  std::FILE* stream;
  char buffer[1 << 16];  // the stream's own buffer: glibc ignores a size without one
};

OutFile* outOpen(const char* path) {
  platformCheckBreak();
  std::FILE* stream = std::fopen(path, "wb");
  if (!stream) {
    platformRecordError(errno);
    return nullptr;
  }
  OutFile* file = new OutFile;
  file->stream = stream;
  std::setvbuf(stream, file->buffer, _IOFBF, sizeof file->buffer);
  return file;
}

void outPutByte(OutFile* file, uint8_t byte) {
  platformCheckBreak();
  if (file) putc_unlocked(byte, file->stream);  // a write error leaves the stream failed; the run goes on
}

void outClose(OutFile* file) {
  if (!file) return;
  std::fclose(file->stream);
  delete file;
}

// ---- directory search ----

static std::vector<std::string> foundNames;
static size_t foundNext = 0;

static std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// DOS wildcard match of one name part ('*' any run, '?' one character or none at the end).
static bool matchPart(const char* pattern, const char* name) {
  while (*pattern) {
    if (*pattern == '*') {
      for (const char* rest = name;; ++rest) {
        if (matchPart(pattern + 1, rest)) return true;
        if (!*rest) return false;
      }
    }
    if (*pattern == '?') {
      if (*name) ++name;
      ++pattern;
      continue;
    }
    if (*pattern != *name) return false;
    ++pattern;
    ++name;
  }
  return *name == 0;
}

static bool matchName(const std::string& pattern, const std::string& name) {
  PathParts p = splitPath(pattern.c_str());
  PathParts n = splitPath(name.c_str());
  std::string pext = p.ext.empty() ? "" : p.ext.substr(1);
  std::string next = n.ext.empty() ? "" : n.ext.substr(1);
  return matchPart(p.name.c_str(), n.name.c_str()) && matchPart(pext.c_str(), next.c_str());
}

bool findFirst(const char* pattern, FindData* found) {
  platformCheckBreak();
  foundNames.clear();
  foundNext = 0;
  PathParts parts = splitPath(pattern);
  std::string namePattern = upper(parts.name + parts.ext);
  std::string dirName = parts.dir.empty() ? "." : resolveName(parts.dir);
  DIR* dir = opendir(dirName.c_str());
  if (!dir) {
    platformRecordError(errno);
    return false;
  }
  while (dirent* entry = readdir(dir)) {
    std::string full = (parts.dir.empty() ? "" : dirName + "/") + entry->d_name;
    struct stat info;
    if (stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (entry->d_name[0] == '.') continue;  // hidden files, as DOS hides them
    std::string name = upper(entry->d_name);
    if (name.size() >= sizeof found->name) continue;
    if (matchName(namePattern, name)) foundNames.push_back(name);
  }
  closedir(dir);
  std::sort(foundNames.begin(), foundNames.end());
  foundNames.erase(std::unique(foundNames.begin(), foundNames.end()), foundNames.end());
  if (foundNames.empty()) {
    platformRecordError(ENOENT);
    return false;
  }
  return findNext(found);
}

bool findNext(FindData* found) {
  platformCheckBreak();
  if (foundNext >= foundNames.size()) {
    platformRecordError(ENOENT);
    return false;
  }
  std::snprintf(found->name, sizeof found->name, "%s", foundNames[foundNext++].c_str());
  return true;
}

PathParts splitPath(const char* path) {
  std::string text = path;
  PathParts parts;
  size_t slash = text.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  parts.dir = text.substr(0, nameStart);
  std::string rest = text.substr(nameStart);
  size_t dot = rest.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    parts.name = rest;
  } else {
    parts.name = rest.substr(0, dot);
    parts.ext = rest.substr(dot);
  }
  return parts;
}

std::string absoluteName(const char* path) {
  platformCheckBreak();
  if (path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  std::string dir = cwd;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + path;
}
