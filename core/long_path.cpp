#include "core/long_path.h"

bool MissedTheName(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return true;
    default:
      return false;
  }
}

const wchar_t* FormForSystem(const wchar_t* path, wchar_t* buffer) {
  if (!PlainFormMisnames(path)) return path;
  return MakeLongPath(path, buffer, kLongPathCapacity) ? buffer : nullptr;
}
