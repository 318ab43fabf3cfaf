// Loads and saves a Kolvex.ini of 10,000 entries beside this program and prints the median,
// fastest and slowest of several runs. The file is laid out as the product saves it (UTF-16
// with the mark) but in shuffled order, so that every save sorts the whole store.
// Usage: ini_bench [entries] [repetitions]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "settings/ini_store.h"
#include "settings/registry_settings.h"

namespace {

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Odd numbers become HKCU number entries and even ones HKLM text entries, spread over up to 97 and
// 89 groups. For i = 1 the line is HKCU\Bench\Group001\Value00001=7; for i = 100 the group is 100
// % 89 = 11, so the name is HKLM\Bench\Group011\Text00100. The entry number is part of the name,
// so no two lines collide.
std::string MakeFile(int entries) {
  std::vector<std::wstring> lines;
  for (int i = 0; i < entries; ++i) {
    wchar_t line[160];
    if (i % 2)
      swprintf(line, 160, L"HKCU\\Bench\\Group%03d\\Value%05d=%d", i % 97, i, i * 7);
    else
      swprintf(line, 160, L"HKLM\\Bench\\Group%03d\\Text%05d=\"C:\\Program Files\\Kolvex\\item %d.dat\"", i % 89, i, i);
    lines.push_back(line);
  }
  // The seed is fixed so that repeated runs of the program load the same order and their times can
  // be compared.
  std::mt19937 random(5601);
  std::shuffle(lines.begin(), lines.end(), random);
  std::string bytes = "\xFF\xFE";
  for (const std::wstring& line : lines) {
    // Each unit goes out low byte first, as the FF FE mark promises; swapping the two pushes would
    // contradict the mark.
    for (wchar_t c : line + L"\r\n") {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
  }
  return bytes;
}

// CREATE_ALWAYS replaces what the previous run's save left behind. A short write counts as a
// failure, so a cut-off file is not measured.
bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// Takes the times by value because it sorts them. The median is element size / 2: index 7 of 15
// runs, or the upper of the middle two for an even count. At least one time is needed, which the
// check on repetitions in main ensures.
void Report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-5s median %8.2f ms   fastest %8.2f ms   slowest %8.2f ms\n", what, times[times.size() / 2],
              times.front(), times.back());
}

}  // namespace

int main(int argc, char** argv) {
  int entries = argc > 1 ? std::atoi(argv[1]) : 10000;
  int repetitions = argc > 2 ? std::atoi(argv[2]) : 15;
  // atoi gives 0 for text that is no number, so such an argument ends here too.
  if (entries < 1 || repetitions < 1) {
    std::fprintf(stderr, "usage: ini_bench [entries] [repetitions]\n");
    return 2;
  }
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring ini(self);
  ini = ini.substr(0, ini.find_last_of(L'\\') + 1) + L"Kolvex.ini";

  const std::string bytes = MakeFile(entries);
  std::vector<double> loads, saves;
  for (int run = 0; run < repetitions; ++run) {
    ReleaseIniSettings();
    if (!WriteBytes(ini, bytes)) {
      std::fprintf(stderr, "cannot write %ls\n", ini.c_str());
      return 1;
    }
    LARGE_INTEGER t0, t1, t2;
    QueryPerformanceCounter(&t0);
    LoadIniSettings();
    QueryPerformanceCounter(&t1);
    size_t count = 0;
    IniEntries(count);
    // The loaded store must hold three entries more than were written, 10003 for the default
    // 10000. Anything else means the timings would not describe the intended work, so the
    // benchmark stops.
    if (!IsIniMode() || count != static_cast<size_t>(entries) + 3) {
      std::fprintf(stderr, "the store holds %zu entries instead of %d\n", count, entries + 3);
      return 1;
    }
    bool saved = SaveIniSettings();
    QueryPerformanceCounter(&t2);
    if (!saved) {
      std::fprintf(stderr, "the save failed\n");
      return 1;
    }
    loads.push_back(Milliseconds(t0, t1));
    saves.push_back(Milliseconds(t1, t2));
  }
  ReleaseIniSettings();
  DeleteFileW(ini.c_str());
  std::printf("Kolvex.ini of %d entries (%zu bytes), %d runs\n", entries, bytes.size(), repetitions);
  Report("load", loads);
  Report("save", saves);
  return 0;
}
