// Lookups against a language file of 5,000 records, and CRC-32 throughput beside zlib's.
#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lang/crc32.h"
#include "lang/language_file.h"

namespace {

// The frequency is asked for once, on the first call, and kept. The value counts from an arbitrary
// origin, so just the difference of two calls means anything.
double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

constexpr int kRecords = 5000;

// Texts of the length of the program's messages and dialog texts.
void SourceText(int i, wchar_t* text, int capacity) {
  swprintf(text, capacity, L"Message number %d of the benchmark, about as long as a real one", i);
}

// Writes one line per record, keyed by what TranslationKey makes of the same SourceText that
// BenchTranslate looks up later. Change the text in one place alone and the lookups no longer
// match the file.
bool WriteLanguageFile(const wchar_t* path) {
  std::string file = "[Language]\r\nName=Benchmark\r\n\r\n***messages***\r\n";
  for (int i = 0; i < kRecords; ++i) {
    wchar_t text[128], key[10];
    SourceText(i, text, 128);
    // The kind and the null argument match those given to Translate in BenchTranslate.
    TranslationKey(MessageKind, nullptr, text, key);
    char line[192];
    snprintf(line, sizeof line, "%ls=\"Meldung %d\"\r\n", key, i);
    file += line;
  }
  HANDLE handle = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(handle, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
  CloseHandle(handle);
  return ok && written == file.size();
}

void BenchTranslate() {
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, path);
  wcscat(path, L"kvx_lang_bench.lng");
  if (!WriteLanguageFile(path)) {
    printf("cannot write %ls\n", path);
    return;
  }
  LanguageTable table;
  const double loadStart = Seconds();
  ReadMessagesSection(table, path);
  const double loadTime = Seconds() - loadStart;
  // Deleted before the table is checked, so the temporary file goes away on the failing path as
  // well.
  DeleteFileW(path);
  // A table with fewer or more than 5000 lines would make the lookup rate and the share found
  // meaningless.
  if (!IsLanguageFileLoaded(table) || table.lineIndex.count != kRecords) {
    printf("language file not loaded (%llu lines)\n", static_cast<unsigned long long>(table.lineIndex.count));
    return;
  }
  std::vector<std::wstring> sources;
  for (int i = 0; i < kRecords; ++i) {
    wchar_t text[128];
    SourceText(i, text, 128);
    sources.push_back(text);
  }
  // every fourth lookup misses, as texts without a translation do
  for (int i = 0; i < kRecords; i += 4) sources[i] += L" (untranslated)";

  wchar_t destination[512];
  size_t translated = 0;
  int rounds = 0;
  const double start = Seconds();
  double elapsed = 0;
  do {
    // The clock is read once per round of 5000 lookups, so its cost hardly shows, and whole rounds
    // keep the share of misses exact.
    for (const std::wstring& source : sources) {
      Translate(table, source.c_str(), destination, 512, MessageKind, nullptr);
      // Sources start with "Message" and translations with "Meldung", so the third letter tells
      // them apart. With every fourth text altered, 3750 of 5000 can be found, and the report
      // should say 75%.
      translated += destination[0] == L'M' && destination[1] == L'e' && destination[2] == L'l';
    }
    ++rounds;
    elapsed = Seconds() - start;
  } while (elapsed < 1.0);
  const double lookups = static_cast<double>(rounds) * kRecords;
  printf("language file: %d records, %.1f KB of text, read and indexed in %.2f ms\n", kRecords,
         static_cast<double>(table.length) * 2 / 1024, loadTime * 1000);
  printf("Translate: %.0f lookups in %.2f s = %.2f million lookups/s (%.0f%% found)\n", lookups, elapsed,
         lookups / elapsed / 1e6, 100.0 * static_cast<double>(translated) / lookups);
}

// MB/s of one timed run of at least 20 ms.
template <typename F>
double Rate(const unsigned char* data, size_t size, F crc) {
  // Each pass continues from the previous checksum, and volatile keeps the compiler from dropping
  // calls whose result nobody reads.
  volatile uint32_t sink = 0;
  int passes = 0;
  const double start = Seconds();
  double elapsed = 0;
  do {
    sink = crc(sink, data, size);
    ++passes;
    elapsed = Seconds() - start;
  } while (elapsed < 0.02);
  return static_cast<double>(size) * passes / elapsed / (1024.0 * 1024.0);
}

// zlib's crc32 inverts the checksum on the way in and out, while Crc32Update leaves that to its
// caller. Inverting on both sides here gives the two wrappers the same convention: a start of 0
// reaches Crc32Update as 0xFFFFFFFF, and a result can be passed in again to continue.
uint32_t Ours(uint32_t c, const unsigned char* p, size_t n) { return ~Crc32Update(~c, p, n); }
uint32_t Zlib(uint32_t c, const unsigned char* p, size_t n) {
  return static_cast<uint32_t>(crc32(c, p, static_cast<uInt>(n)));
}

void BenchCrc() {
  const size_t size = 1024 * 1024;
  // The extra byte lets the run at offset 1 still cover a full 1 MB without reading past the end.
  std::vector<unsigned char> buffer(size + 1);
  uint32_t seed = 12345;
  for (auto& b : buffer) {
    // Unsigned arithmetic wraps, so the fixed seed gives the same bytes on every run; the byte is
    // taken from bits 16 to 23.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<unsigned char>(seed >> 16);
  }
  for (size_t offset : {size_t{0}, size_t{1}}) {
    const unsigned char* data = buffer.data() + offset;
    // Compared once before the timing. A mismatch does not stop the benchmark but marks the
    // printed line.
    const bool same = Ours(0, data, size) == Zlib(0, data, size);
    // alternating runs, best of each: both see the same machine load
    double ours = 0, zlib = 0;
    // Each trial times both for at least 20 ms, so one offset takes 1.6 seconds or more.
    for (int trial = 0; trial < 40; ++trial) {
      const double a = Rate(data, size, Ours);
      const double b = Rate(data, size, Zlib);
      if (a > ours) ours = a;
      if (b > zlib) zlib = b;
    }
    printf("CRC-32 over 1 MB at offset %zu: Crc32Update %.0f MB/s, zlib %s crc32 %.0f MB/s (ratio %.2f)%s\n",
           offset, ours, zlibVersion(), zlib, ours / zlib, same ? "" : "  RESULTS DIFFER");
  }
}

}  // namespace

int main() {
  BenchTranslate();
  BenchCrc();
  return 0;
}
