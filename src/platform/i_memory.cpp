// The far heap (the system allocator, with a limit that tests can set) and the
// expanded-memory store: a pool of 16 KB pages in a memory file, four of which are
// mapped at a time over one 64 KB page frame.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/platform.h"

// ---- far heap ----

static long heapLimit = -1;
static long heapInUse = 0;
// Requests larger than this are refused: no drawing needs more, and an absurd
// aperture must fail like an exhausted heap rather than take the machine's memory.
static const size_t largestRequest = size_t(64) << 20;

void* farAlloc(size_t bytes) {
  platformCheckBreak();
  if (bytes == 0 || bytes > largestRequest) return nullptr;
  if (heapLimit >= 0 && heapInUse + long(bytes) > heapLimit) return nullptr;
  // The size sits in front of the block so that farFree can keep the count.
  auto* block = static_cast<size_t*>(std::malloc(bytes + sizeof(size_t) * 2));
  if (!block) return nullptr;
  block[0] = bytes;
  heapInUse += long(bytes);
  return block + 2;
}

void farFree(void* pointer) {
  if (!pointer) return;
  size_t* block = static_cast<size_t*>(pointer) - 2;
  heapInUse -= long(block[0]);
  std::free(block);
}

void platformSetFarHeapLimit(long limit) { heapLimit = limit; }
long platformFarHeapInUse() { return heapInUse; }

// ---- expanded memory ----

static int16_t poolPages = 0;    // 0 = no manager
static int memoryFile = -1;
static uint8_t* frame = nullptr;
static std::vector<int16_t> pageOwner;                   // pool page -> handle, 0 free
static std::map<int16_t, std::vector<int>> handlePages;  // handle -> its pool pages
static int framePage[4] = {-1, -1, -1, -1};              // pool page each window slot shows
static long mapCalls = 0;

// A window slot that shows no page of the store: private zero-filled memory, so that
// writes through a stale pointer land nowhere that matters.
static void blankSlot(int physicalPage) {
  mmap(frame + physicalPage * emsPageBytes, emsPageBytes, PROT_READ | PROT_WRITE,
       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  framePage[physicalPage] = -1;
}

static void releaseStore() {
  if (frame) munmap(frame, 4 * emsPageBytes);
  if (memoryFile >= 0) close(memoryFile);
  frame = nullptr;
  memoryFile = -1;
  pageOwner.clear();
  handlePages.clear();
  for (int& page : framePage) page = -1;
}

void platformSetEmsPages(int16_t pages) {
  releaseStore();
  poolPages = pages < 0 ? 0 : pages;
  mapCalls = 0;
  if (poolPages == 0) return;
  memoryFile = memfd_create("ems", MFD_CLOEXEC);
  if (memoryFile < 0 || ftruncate(memoryFile, off_t(poolPages) * emsPageBytes) != 0) {
    poolPages = 0;
    releaseStore();
    return;
  }
  void* window = mmap(nullptr, 4 * emsPageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (window == MAP_FAILED) {
    poolPages = 0;
    releaseStore();
    return;
  }
  frame = static_cast<uint8_t*>(window);
  pageOwner.assign(size_t(poolPages), 0);
}

void emsDeviceName(char name[8]) {
  platformCheckBreak();
  if (poolPages > 0 && frame) std::memcpy(name, "EMMXXXX0", 8);
  else std::memset(name, 0, 8);
}

uint8_t* emsPageFrame() {
  platformCheckBreak();
  return frame;
}

int16_t emsUnallocatedPages() {
  platformCheckBreak();
  int16_t count = 0;
  for (int16_t owner : pageOwner) count += owner == 0;
  return count;
}

int16_t emsAllocatePages(int16_t pages) {
  platformCheckBreak();
  if (pages <= 0 || pages > emsUnallocatedPages()) return -1;
  // The lowest free handle number, so that handles stay small over a long run.
  int16_t handle = 1;
  while (handlePages.count(handle)) ++handle;
  std::vector<int>& mine = handlePages[handle];
  for (int p = 0; p < int(pageOwner.size()) && int(mine.size()) < pages; ++p)
    if (pageOwner[size_t(p)] == 0) {
      pageOwner[size_t(p)] = handle;
      mine.push_back(p);
    }
  return handle;
}

// Failed mappings change nothing and report nothing, as the callers expect.
void emsMapPage(int physicalPage, int16_t logicalPage, int16_t handle) {
  platformCheckBreak();
  ++mapCalls;
  auto found = handlePages.find(handle);
  if (!frame || physicalPage < 0 || physicalPage > 3 || found == handlePages.end()) return;
  if (logicalPage < 0 || logicalPage >= int16_t(found->second.size())) return;
  int page = found->second[size_t(logicalPage)];
  void* slot = mmap(frame + physicalPage * emsPageBytes, emsPageBytes, PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_FIXED, memoryFile, off_t(page) * emsPageBytes);
  if (slot != MAP_FAILED) framePage[physicalPage] = page;
}

// The freed pages leave the window (it shows zeros there afterwards) and lose their
// contents, so a later allocation starts from zeroed pages that nothing else sees.
void emsDeallocatePages(int16_t handle) {
  platformCheckBreak();
  auto found = handlePages.find(handle);
  if (found == handlePages.end()) return;
  for (int p : found->second) {
    pageOwner[size_t(p)] = 0;
    for (int slot = 0; slot < 4; ++slot)
      if (framePage[slot] == p) blankSlot(slot);
    fallocate(memoryFile, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(p) * emsPageBytes, emsPageBytes);
  }
  handlePages.erase(found);
}

long platformEmsMapCalls() { return mapCalls; }
