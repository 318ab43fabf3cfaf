#include "tests/langkit/kit_support.h"

#include <cstring>
#include <thread>

#include "lang/language_file.h"
#include "tests/scenarios/installation.h"
#include "tests/support/sandbox.h"

namespace kittest {

namespace {

constexpr DWORD kTimeoutMs = 30000;

// The buffer starts with one unit per byte, which is always enough: a two-byte character becomes
// one unit and a four-byte one becomes two. Empty input makes the conversion return 0, and the
// result is then empty.
std::wstring FromUtf8(const std::string& bytes) {
  std::wstring text(bytes.size(), L'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0],
                                        static_cast<int>(text.size()));
  text.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return text;
}

// Returns only when the last write handle of the pipe is closed, because ReadFile then fails.
// Until that moment an empty pipe just blocks.
std::string ReadAll(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  return bytes;
}

// Cross-process: WM_GETTEXT reads every control, rich edit included.
std::wstring TextOf(HWND window) {
  wchar_t text[1024] = L"";
  DWORD_PTR length = 0;
  // A window that hangs or takes longer than five seconds leaves text empty. Longer texts are cut
  // to 1023 characters and the terminator.
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &length);
  return text;
}

DialogTexts ReadDialog(HWND dialog, int skippedId) {
  DialogTexts texts;
  texts.caption = TextOf(dialog);
  // Walks direct children only. A skipped control adds to neither vector, so ids[i] and texts[i]
  // stay a pair.
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    if (id == skippedId) continue;
    texts.ids.push_back(id);
    texts.texts.push_back(TextOf(child));
  }
  return texts;
}

}  // namespace

std::wstring KitQuoted(const std::wstring& path) { return kvxtest::QuoteArgument(path); }

KitRun RunKit(const std::wstring& arguments, const std::wstring& folder, DWORD timeoutMs) {
  KitRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring commandLine = KitQuoted(kvxtest::BinaryPath(L"langkit\\kvxlang.exe")) + L" " + arguments;
  PROCESS_INFORMATION process = {};
  // never the build folder: a command without -o writes uninstall.lng where it runs
  const std::wstring current = folder.empty() ? L"C:\\" : folder;
  const ULONGLONG start = GetTickCount64();
  // Wine on a busy machine now and then refuses a start with ERROR_INTERNAL_ERROR before the kit
  // ran any code of its own; Windows has no such refusal. Tried again.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                             current.c_str(), &startup, &process);
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    if (!started) Sleep(200);
  }
  if (!started) run.startError = GetLastError();
  CloseHandle(writeEnd);
  // the output is read aside, so that a kit that hangs with a full pipe is still stopped
  std::string bytes;
  std::thread reader([&] { bytes = ReadAll(readEnd); });
  if (started) {
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &run.exitCode);
    } else {
      run.timedOut = true;
      TerminateProcess(process.hProcess, kKitHung);
      WaitForSingleObject(process.hProcess, 10000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  reader.join();
  run.milliseconds = static_cast<DWORD>(GetTickCount64() - start);
  run.output = FromUtf8(bytes);
  CloseHandle(readEnd);
  return run;
}

std::wstring ReadLanguageText(const std::wstring& path) {
  std::string bytes;
  if (!kvxtest::ReadFileBytes(path, bytes)) return L"";
  // The two mark bytes are left out of the text. FF FE 41 00 gives (4 - 2) / 2 = 1 unit, and an
  // odd last byte is dropped by the division.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    if (!text.empty()) std::memcpy(&text[0], bytes.data() + 2, text.size() * 2);
    return text;
  }
  std::wstring text(bytes.size(), L'\0');
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0],
                                        static_cast<int>(text.size()));
  text.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return text;
}

bool WriteUtf16File(const std::wstring& path, const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  return kvxtest::WriteFileBytes(path, bytes);
}

wchar_t GlyphlessLetter() {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg 2");
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t letter = 0;
  // Ethiopic, Yi, Hebrew, Tibetan
  for (wchar_t candidate : {L'\u1200', L'\ua000', L'\u05d0', L'\u0f40'}) {
    WORD glyph = 0;
    if (GetGlyphIndicesW(dc, &candidate, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph == 0xFFFF) {
      letter = candidate;
      break;
    }
  }
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return letter;
}

std::wstring GermanExample() { return kvxtest::FixturePath(L"langkit\\german.lng"); }
std::wstring ProgramPath() { return kvxtest::ProgramUnderTest(); }

int LineOf(const std::wstring& text, const std::wstring& needle) {
  const size_t at = text.find(needle);
  if (at == std::wstring::npos) return 0;
  int line = 1;
  for (size_t i = 0; i < at; ++i)
    if (text[i] == L'\n') ++line;
  return line;
}

std::wstring Replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
  const size_t at = text.find(from);
  if (at != std::wstring::npos) text.replace(at, from.size(), to);
  return text;
}

std::wstring KeyOf(bool dialog, const wchar_t* context, const std::wstring& text) {
  wchar_t key[10] = L"";
  TranslationKey(dialog ? DialogKind : MessageKind, context, text.c_str(), key);
  return key;
}

SetupTexts RunSetupAndRead(const std::wstring& languageFile) {
  SetupTexts shown;
  scenario::LayOutInstallation();
  const std::wstring installed = std::wstring(scenario::kInstallFolder) + L"\\uninstall.lng";
  if (!languageFile.empty() && !kvxtest::CopyFileTo(languageFile, installed)) return shown;
  kvxtest::JobProcess process;
  if (!scenario::StartSetup(process, L"-setup -noexplorer", {})) return shown;
  // A dialog is recognised by a control it holds, here 5127. The text of control 5126 is kept out
  // of the list and goes to note instead.
  HWND setup = scenario::WaitForDialogWith(process.ProcessId(), 5127, kTimeoutMs);
  if (setup == nullptr) return shown;
  shown.setup = ReadDialog(setup, 5126);
  shown.note = kvxtest::ControlText(setup, 5126);
  HWND items = scenario::OpenContextItems(setup, process.ProcessId(), kTimeoutMs);
  if (items == nullptr) return shown;
  shown.items = ReadDialog(items, 118);
  if (!kvxtest::PressButton(items, IDCANCEL)) return shown;
  // the context items dialog is gone once the setup dialog takes clicks again
  for (int i = 0; i < 250 && IsWindow(items); ++i) Sleep(20);
  if (!kvxtest::PressButton(setup, IDOK)) return shown;
  HWND done = scenario::WaitForDialogWith(process.ProcessId(), 5106, kTimeoutMs, setup);
  if (done == nullptr) return shown;
  shown.done = ReadDialog(done, 5101);
  if (!kvxtest::PressButton(done, IDOK)) return shown;
  // Reached only when every earlier step worked, so complete also vouches for the three dialog
  // texts.
  shown.complete = process.Wait(kTimeoutMs);
  return shown;
}

}  // namespace kittest
