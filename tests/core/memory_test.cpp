// The growable array's capacities and the error reporter's codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/dyn_array.h"
#include "core/errors.h"

namespace {

TEST(DynArray, GrowsByAQuarterPlus32) {
  DynArray<uint16_t> array;
  array.Grow(0);
  EXPECT_EQ(nullptr, array.data);  // nothing asked, nothing allocated
  EXPECT_EQ(0u, array.capacity);

  std::vector<uint64_t> capacities;
  for (uint16_t i = 0; i < 184; ++i) {
    array.Push(i);
    if (capacities.empty() || capacities.back() != array.capacity) capacities.push_back(array.capacity);
  }
  EXPECT_EQ((std::vector<uint64_t>{32, 72, 122, 184}), capacities);
  // contents survive every reallocation
  for (uint16_t i = 0; i < 184; ++i) ASSERT_EQ(i, array.data[i]);

  array.Clear();
  EXPECT_EQ(nullptr, array.data);
  EXPECT_EQ(0u, array.count);
  EXPECT_EQ(0u, array.capacity);
}

TEST(DynArray, ConstructedCountIsTheExactCapacity) {
  DynArray<uint8_t> array(4096);
  EXPECT_EQ(4096u, array.count);
  EXPECT_EQ(4096u, array.capacity);
  array.Grow(1);
  EXPECT_EQ(5152u, array.capacity);  // 4096 + 1024 + 32
  array.Grow(3000);                  // more than one step asks for: the count itself
  EXPECT_EQ(7097u, array.capacity);
}

TEST(ErrorReporter, KeepsTheMostSeriousCodeAndCountsEveryFailure) {
  errorReporter = ErrorReporter();
  errorReporter.NoteReadFailure(L"C:\\a");
  errorReporter.NoteWriteFailure(L"C:\\a");
  EXPECT_EQ(0, errorReporter.code);  // reads and writes are only noted
  EXPECT_EQ(0, errorReporter.count);
  errorReporter.NoteCloseFailure(L"C:\\a");
  EXPECT_EQ(2, errorReporter.code);
  errorReporter.RecordOutOfMemory();
  EXPECT_EQ(8, errorReporter.code);
  errorReporter.NoteCloseFailure(L"C:\\b");
  EXPECT_EQ(8, errorReporter.code);
  EXPECT_EQ(3, errorReporter.count);
  errorReporter = ErrorReporter();
}

TEST(ErrorReporter, ExhaustedMemoryIsThrownAfterBeingRecorded) {
  errorReporter = ErrorReporter();
  bool caught = false;
  try {
    errorReporter.RaiseOutOfMemory();
  } catch (KVX_EXIT code) {
    caught = code == KVX_EXIT_MEMORY;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(8, errorReporter.code);
  EXPECT_EQ(1, errorReporter.count);

  // an array that cannot get its storage raises the same way and stays destructible
  errorReporter = ErrorReporter();
  caught = false;
  try {
    DynArray<uint64_t> huge;
    huge.Grow(UINT64_MAX / 4);
  } catch (KVX_EXIT code) {
    caught = code == KVX_EXIT_MEMORY;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(8, errorReporter.code);
  errorReporter = ErrorReporter();
}

}  // namespace
