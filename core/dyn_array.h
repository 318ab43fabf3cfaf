#pragma once
// A growable array of plain elements, copied bytewise. Exhausted memory is raised as
// KVX_EXIT through the error reporter.
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "core/allocation.h"
#include "core/errors.h"

template <typename T>
class DynArray {
  static_assert(std::is_trivially_copyable<T>::value, "DynArray holds plain elements only");

 public:
  T* data = nullptr;
  uint64_t count = 0;
  uint64_t capacity = 0;

  DynArray() = default;
  explicit DynArray(uint64_t initialCount) { Grow(initialCount); }
  ~DynArray() { std::free(data); }
  DynArray(const DynArray&) = delete;
  DynArray& operator=(const DynArray&) = delete;

  // Adds n elements of unspecified content at the end.
  void Grow(uint64_t n) {
    count += n;
    if (count <= capacity) return;
    uint64_t newCapacity = capacity + capacity / 4 + 32;
    if (count > newCapacity) newCapacity = count;
    // keep `count` raised on failure: the array is then fit only for destruction
    if (newCapacity > SIZE_MAX / sizeof(T)) errorReporter.RaiseOutOfMemory();
    data = static_cast<T*>(ReallocateOrRaise(data, static_cast<size_t>(newCapacity) * sizeof(T)));
    capacity = newCapacity;
  }

  void Push(const T& value) {
    Grow(1);
    data[count - 1] = value;
  }

  void Clear() {
    std::free(data);
    data = nullptr;
    count = 0;
    capacity = 0;
  }
};
