#pragma once
// Memory for the program's growing data. Exhausted memory leaves the operation in progress as
// a thrown KVX_EXIT value, recorded by the error reporter first: nothing here returns null.
#include <cstddef>

void* AllocateOrRaise(size_t bytes);
void* ReallocateOrRaise(void* memory, size_t bytes);  // memory may be null

// For test programs only, which cannot exhaust memory for real: set to n > 0, it makes the
// n-th allocation from then on fail as exhausted memory would, once. The program never sets it.
extern int allocationFailureCountdown;
