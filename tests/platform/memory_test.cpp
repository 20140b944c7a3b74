// The far heap with its test limit and the expanded-memory store seen through its
// page frame.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

class PlatformMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { resetRunForTest(); }
  void TearDown() override { resetRunForTest(); }
};

TEST_F(PlatformMemoryTest, FarHeapLimitCountsLiveBytes) {
  platformSetFarHeapLimit(2 * 58400);
  long before = platformFarHeapInUse();
  void* a = farAlloc(58400);
  void* b = farAlloc(58400);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(farAlloc(1), nullptr);  // the limit is reached
  EXPECT_EQ(platformFarHeapInUse() - before, 2 * 58400);
  farFree(a);
  void* c = farAlloc(58400);  // freed bytes come back
  EXPECT_NE(c, nullptr);
  farFree(b);
  farFree(c);
  farFree(nullptr);
  EXPECT_EQ(platformFarHeapInUse(), before);
}

TEST_F(PlatformMemoryTest, FarHeapRefusesZeroAndHugeRequests) {
  EXPECT_EQ(farAlloc(0), nullptr);
  EXPECT_EQ(farAlloc((size_t(64) << 20) + 1), nullptr);
  void* largest = farAlloc(size_t(64) << 20);
  EXPECT_NE(largest, nullptr);
  farFree(largest);
}

TEST_F(PlatformMemoryTest, NoManagerByDefault) {
  char name[8];
  emsDeviceName(name);
  EXPECT_NE(std::memcmp(name, "EMMXXXX0", 8), 0);
  EXPECT_EQ(emsPageFrame(), nullptr);
  EXPECT_EQ(emsUnallocatedPages(), 0);
  EXPECT_EQ(emsAllocatePages(4), -1);
  emsMapPage(0, 0, 1);  // nothing to map, nothing breaks
}

TEST_F(PlatformMemoryTest, FrameShowsTheMappedPage) {
  platformSetEmsPages(16);
  char name[8];
  emsDeviceName(name);
  EXPECT_EQ(std::memcmp(name, "EMMXXXX0", 8), 0);
  EXPECT_EQ(emsUnallocatedPages(), 16);
  int16_t first = emsAllocatePages(8);
  int16_t second = emsAllocatePages(4);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(emsUnallocatedPages(), 4);
  uint8_t* frame = emsPageFrame();
  ASSERT_NE(frame, nullptr);

  // Each logical page gets its own mark through physical page 1.
  for (int16_t page = 0; page < 8; ++page) {
    emsMapPage(1, page, first);
    std::memset(frame + emsPageBytes, 'a' + page, emsPageBytes);
  }
  emsMapPage(1, 0, second);
  std::memset(frame + emsPageBytes, 'Z', emsPageBytes);
  for (int16_t page = 7; page >= 0; --page) {
    emsMapPage(1, page, first);
    EXPECT_EQ(frame[emsPageBytes], 'a' + page);
    EXPECT_EQ(frame[2 * emsPageBytes - 1], 'a' + page);
  }
  // The same page in two window slots is the same memory.
  emsMapPage(0, 3, first);
  emsMapPage(3, 3, first);
  frame[5] = '!';
  EXPECT_EQ(frame[3 * emsPageBytes + 5], '!');
  emsMapPage(2, 0, second);
  EXPECT_EQ(frame[2 * emsPageBytes], 'Z');
  EXPECT_EQ(platformEmsMapCalls(), 8 + 1 + 8 + 3);
}

TEST_F(PlatformMemoryTest, BadRequestsChangeNothing) {
  platformSetEmsPages(8);
  EXPECT_EQ(emsAllocatePages(0), -1);
  EXPECT_EQ(emsAllocatePages(-4), -1);
  EXPECT_EQ(emsAllocatePages(9), -1);
  int16_t handle = emsAllocatePages(4);
  ASSERT_GT(handle, 0);
  uint8_t* frame = emsPageFrame();
  emsMapPage(0, 0, handle);
  frame[0] = 'k';
  emsMapPage(0, 4, handle);    // beyond the handle's pages
  emsMapPage(0, -1, handle);
  emsMapPage(4, 0, handle);    // no such physical page
  emsMapPage(0, 0, handle + 1);  // no such handle
  EXPECT_EQ(frame[0], 'k');
  emsDeallocatePages(handle);
  emsDeallocatePages(handle);  // twice: nothing happens
  emsDeallocatePages(-1);
  EXPECT_EQ(emsUnallocatedPages(), 8);
}

TEST_F(PlatformMemoryTest, FreedPagesLeaveTheFrameAndComeBackZeroed) {
  platformSetEmsPages(4);
  int16_t handle = emsAllocatePages(4);
  uint8_t* frame = emsPageFrame();
  for (int16_t page = 0; page < 4; ++page) emsMapPage(page, page, handle);
  std::memset(frame, 0xAA, 4 * emsPageBytes);
  emsDeallocatePages(handle);
  // A stale pointer into the frame no longer reaches the store...
  EXPECT_EQ(frame[0], 0);
  frame[0] = 0x55;
  int16_t again = emsAllocatePages(4);
  ASSERT_GT(again, 0);
  EXPECT_EQ(again, handle);  // handle numbers are reused, they never run out
  for (int16_t page = 0; page < 4; ++page) emsMapPage(page, page, again);
  // ... and the new owner sees zeroed pages, not the old data or the stale write.
  for (int offset : {0, 1, emsPageBytes, 4 * emsPageBytes - 1}) EXPECT_EQ(frame[offset], 0) << offset;
}

TEST_F(PlatformMemoryTest, StoreSizeCanChangeBetweenTests) {
  platformSetEmsPages(12);
  int16_t handle = emsAllocatePages(12);
  emsMapPage(0, 11, handle);
  emsPageFrame()[0] = 1;
  platformSetEmsPages(4);
  EXPECT_EQ(emsUnallocatedPages(), 4);
  EXPECT_EQ(platformEmsMapCalls(), 0);
  int16_t small = emsAllocatePages(4);
  emsMapPage(0, 3, small);
  EXPECT_EQ(emsPageFrame()[0], 0);
  platformSetEmsPages(0);
  EXPECT_EQ(emsPageFrame(), nullptr);
}

}  // namespace
