#pragma once
// The one place that decides in which form a path reaches the system. Every file-system call
// on a path goes through WithLongForm (or WithLongForms for two paths):
// - a path whose plain form would name another file (a component ending in a dot or a blank,
//   which the system drops) goes straight to its long form "\\?\...", so that a change never
//   lands on the wrong file;
// - any other path goes as written first, and once more in its long form only when that call
//   failed because the system did not reach the name (not found, a path error, too long): a
//   refusal, a file in use or a folder that is not empty would only be refused again.
// Lookups of a path that a user or the system names (PathUse::Lookup) try the plain form first
// even when it would misname the path, as the system would read it, then the long form.
#include <windows.h>

#include "core/path_string.h"

enum class PathUse { Change, Lookup };

// True when a failed call with this error may have missed a name that the long form reaches.
bool MissedTheName(DWORD error);

// call(path) returns true on success and leaves the system's error code on failure.
template <typename Call>
bool WithLongForm(const wchar_t* path, Call call, PathUse use = PathUse::Change) {
  const bool misnames = PlainFormMisnames(path);
  if (use == PathUse::Lookup || !misnames) {
    if (call(path)) return true;
    if (!misnames && !MissedTheName(GetLastError())) return false;
  }
  wchar_t longPath[kLongPathCapacity];
  if (!MakeLongPath(path, longPath, kLongPathCapacity)) return false;
  return call(longPath);
}

// For a call that takes one form only and cannot tell why it failed (a shell or COM call): the
// path itself, or its long form in buffer (kLongPathCapacity units) when the plain form would name
// another file; null when that long form cannot be built.
const wchar_t* FormForSystem(const wchar_t* path, wchar_t* buffer);

// The same for a call on two paths (a move or a copy); to may be null (a move that deletes).
template <typename Call>
bool WithLongForms(const wchar_t* from, const wchar_t* to, Call call) {
  const bool misnames = PlainFormMisnames(from) || (to && PlainFormMisnames(to));
  if (!misnames) {
    if (call(from, to)) return true;
    if (!MissedTheName(GetLastError())) return false;
  }
  wchar_t longFrom[kLongPathCapacity];
  wchar_t longTo[kLongPathCapacity];
  if (!MakeLongPath(from, longFrom, kLongPathCapacity)) return false;
  if (to && !MakeLongPath(to, longTo, kLongPathCapacity)) return false;
  return call(longFrom, to ? longTo : nullptr);
}
