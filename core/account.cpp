#include "core/account.h"

#include <windows.h>
#include <sddl.h>

#include "core/dyn_array.h"

namespace {

// The running user's TOKEN_USER, in buffer.
bool ReadTokenUser(DynArray<unsigned char>& buffer) {
  UniqueKernelObject token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return false;
  buffer.Grow(size);
  return GetTokenInformation(token.get(), TokenUser, buffer.data, size, &size) != FALSE;
}

}  // namespace

bool CurrentUserSid(UniqueLocalMemory& sidText) {
  DynArray<unsigned char> buffer;
  if (!ReadTokenUser(buffer)) return false;
  const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer.data);
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) return false;
  sidText.reset(text);
  return true;
}

bool RunsAsLocalSystem() {
  DynArray<unsigned char> buffer;
  if (!ReadTokenUser(buffer)) return false;
  const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer.data);
  return IsWellKnownSid(user->User.Sid, WinLocalSystemSid) != FALSE;
}
