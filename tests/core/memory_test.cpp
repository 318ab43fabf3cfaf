// The growable array's capacities and what the error reporter notes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/dyn_array.h"
#include "core/errors.h"
#include "core/run_log.h"
#include "tests/support/sandbox.h"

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

// What the reporter notes reaches the run's log, each failure with its file and the system's
// error code; without a log it is noted nowhere, and nothing else changes.
TEST(ErrorReporter, NotesEveryFailureInTheRunsLog) {
  errorReporter.NoteReadFailure(L"C:\\unlogged");  // no log yet: nothing, no crash
  const std::wstring log = kvxtest::MakeScratchFolder(L"reporter") + L"\\run.log";
  ASSERT_TRUE(StartRunLog(log.c_str()));
  SetLastError(ERROR_ACCESS_DENIED);
  errorReporter.NoteReadFailure(L"C:\\a");
  SetLastError(ERROR_DISK_FULL);
  errorReporter.NoteWriteFailure(L"C:\\b");
  SetLastError(ERROR_INVALID_HANDLE);
  errorReporter.NoteCloseFailure(L"C:\\c");
  errorReporter.RecordOutOfMemory();
  EndRunLog();
  std::string text;
  ASSERT_TRUE(kvxtest::ReadFileBytes(log, text));
  for (const char* line : {"refused: reading the file C:\\a (error 5)", "refused: writing the file C:\\b (error 112)",
                           "refused: closing the file C:\\c (error 6)", "memory exhausted"}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line;
  }
  EXPECT_EQ(std::string::npos, text.find("unlogged"));
}

TEST(ErrorReporter, ExhaustedMemoryIsThrownAfterBeingRecorded) {
  bool caught = false;
  try {
    errorReporter.RaiseOutOfMemory();
  } catch (KVX_EXIT code) {
    caught = code == KVX_EXIT_MEMORY;
  }
  EXPECT_TRUE(caught);

  // an array that cannot get its storage raises the same way and stays destructible
  caught = false;
  try {
    DynArray<uint64_t> huge;
    huge.Grow(UINT64_MAX / 4);
  } catch (KVX_EXIT code) {
    caught = code == KVX_EXIT_MEMORY;
  }
  EXPECT_TRUE(caught);
}

}  // namespace
