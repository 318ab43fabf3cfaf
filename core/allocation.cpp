/*
 * Sends each request through realloc, for which a null block means a fresh allocation, and raises
 * on failure, so callers need no null check.
 */
#include "core/allocation.h"

#include <cstdlib>

#include "core/errors.h"

int allocationFailureCountdown = 0;

void* ReallocateOrRaise(void* memory, size_t bytes) {
  if (allocationFailureCountdown > 0 && --allocationFailureCountdown == 0) errorReporter.RaiseOutOfMemory();
  void* grown = std::realloc(memory, bytes);
  if (!grown) errorReporter.RaiseOutOfMemory();
  return grown;
}

void* AllocateOrRaise(size_t bytes) { return ReallocateOrRaise(nullptr, bytes); }
