// The program's resources as the code relies on them: every string it loads, the formats'
// arguments, every control of the three dialogs with its kind, a tidy layout, the icon's
// sizes and the manifest.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/support/sandbox.h"

namespace {

// With a buffer size of 0, LoadStringW copies nothing and stores in `text` a pointer to the
// resource itself. That text need not end in a NUL, so the returned length alone marks its end. A
// missing id gives length 0 and thus an empty string, which the caller reports.
std::wstring ResourceString(UINT id) {
  const wchar_t* text = nullptr;
  int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
  return std::wstring(text, length > 0 ? length : 0);
}

// The form a string must have, which selects the checks in the switch below.
enum class StringKind { Text, OneTextArgument, FileName, WebAddress };

TEST(Resources, EveryStringIsThereInItsForm) {
  struct Case {
    UINT id;
    StringKind kind;
  };
  const Case cases[] = {
      {IDS_GROUP_HELP, StringKind::Text},          {IDS_GROUP_README, StringKind::Text},
      {IDS_GROUP_ORDER, StringKind::Text},         {IDS_GROUP_ORDER_FILE, StringKind::FileName},
      {IDS_CAPTION, StringKind::Text},             {IDS_WARNING_TITLE, StringKind::Text},
      {IDS_WARNING_FORMAT, StringKind::OneTextArgument}, {IDS_UNINSTALL_QUESTION, StringKind::Text},
      {IDS_LIST_MISSING, StringKind::OneTextArgument},   {IDS_TYPE_ARCHIVE, StringKind::Text},
      {IDS_TYPE_ZIP, StringKind::Text},            {IDS_TYPE_REV, StringKind::Text},
      {IDS_WEB_ADDRESS, StringKind::WebAddress},   {IDS_SHORTCUT_DESCRIPTION, StringKind::Text},
      {IDS_RESTART_NOTICE, StringKind::Text},      {IDS_NOTE_1, StringKind::Text},
      {IDS_NOTE_2, StringKind::Text},              {IDS_NOTE_3, StringKind::Text},
      {IDS_NOTE_4, StringKind::Text},              {IDS_NOTE_5, StringKind::Text},
      {IDS_NOTE_6, StringKind::Text},              {IDS_VERSION_WORD, StringKind::Text},
      {IDS_VERSION_NOTE, StringKind::Text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "string " << c.id);
    const std::wstring text = ResourceString(c.id);
    ASSERT_FALSE(text.empty());
    const size_t percent = text.find(L'%');
    switch (c.kind) {
      case StringKind::OneTextArgument:
        // This must be an ASSERT: compare() throws when its start position is npos.
        ASSERT_NE(percent, std::wstring::npos);
        EXPECT_EQ(text.compare(percent, 2, L"%s"), 0);
        // The search resumes just after the first percent sign, so a second "%s" fails here, and
        // so does an escaped "%%".
        EXPECT_EQ(text.find(L'%', percent + 1), std::wstring::npos) << "exactly one argument";
        break;
      case StringKind::FileName:
        EXPECT_EQ(text.find_first_of(L"\\/:*?\"<>|%"), std::wstring::npos) << "a bare file name";
        break;
      case StringKind::WebAddress:
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(text.rfind(L"https://", 0), 0u);
        EXPECT_EQ(text.find_first_of(L" \"%"), std::wstring::npos);
        break;
      case StringKind::Text:
        EXPECT_EQ(percent, std::wstring::npos) << "no format in a plain text";
        break;
    }
  }
  // The missing-list message is formatted into 200 units with the list's name.
  EXPECT_LT(ResourceString(IDS_LIST_MISSING).size() + 13, 200u);
}

enum class Kind { CheckBox, PushButton, RichEdit, ReadOnlyEdit, Edit, Text };

struct Control {
  int id;
  Kind kind;
};

// Both ends are included, so Range(5, 7, kind) yields ids 5, 6 and 7. Every id in between is
// expected to exist in the dialog, so the ids of such a group must stay consecutive.
std::vector<Control> Range(int first, int last, Kind kind) {
  std::vector<Control> controls;
  for (int id = first; id <= last; ++id) controls.push_back({id, kind});
  return controls;
}

std::vector<Control> Join(std::vector<std::vector<Control>> parts) {
  std::vector<Control> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Returning FALSE for everything but WM_INITDIALOG leaves those messages to the system's default
// dialog handling, so the template is examined without any of the program's own behaviour.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The list travels through the LPARAM of EnumChildWindows. Returning FALSE would end the
// enumeration and leave later controls unchecked.
BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

// The buffer starts empty, so a failed call yields an empty name that matches no expected class.
std::wstring ClassOf(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  return name;
}

// Class names are compared without regard to case, as the system treats them. The button type is a
// number in the low style bits, not a set of flags, so it is masked and compared whole:
// BS_AUTOCHECKBOX is 3, and testing it for the bit of BS_DEFPUSHBUTTON, 1, would take a check box
// for a push button.
void ExpectKind(HWND control, Kind kind) {
  const std::wstring className = ClassOf(control);
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  switch (kind) {
    case Kind::CheckBox:
      EXPECT_EQ(lstrcmpiW(className.c_str(), L"Button"), 0);
      EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX);
      break;
    case Kind::PushButton:
      EXPECT_EQ(lstrcmpiW(className.c_str(), L"Button"), 0);
      EXPECT_TRUE((style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      break;
    case Kind::RichEdit:
      EXPECT_EQ(lstrcmpiW(className.c_str(), L"RichEdit20W"), 0);
      EXPECT_TRUE(style & ES_READONLY);
      EXPECT_TRUE(style & ES_MULTILINE);
      break;
    // Both kinds share the class, and the read-only style must match in both directions: a plain
    // Edit that carries it fails too.
    case Kind::ReadOnlyEdit:
    case Kind::Edit:
      EXPECT_EQ(lstrcmpiW(className.c_str(), L"Edit"), 0);
      EXPECT_EQ((style & ES_READONLY) != 0, kind == Kind::ReadOnlyEdit);
      break;
    case Kind::Text:
      EXPECT_EQ(lstrcmpiW(className.c_str(), L"Static"), 0);
      break;
  }
}

// Each dialog holds every control the code addresses, of the kind it expects, each id once,
// every control inside the dialog, and no two controls overlapping (group boxes aside).
TEST(Resources, DialogsHoldTheirControlsInATidyLayout) {
  // Loading the library registers the RichEdit20W window class. Without it a dialog holding such a
  // control cannot be created, so it stays loaded until the last dialog is destroyed.
  HMODULE richEdit = LoadLibraryW(L"riched20.dll");
  ASSERT_NE(richEdit, nullptr);
  const std::vector<Control> buttons = {{IDOK, Kind::PushButton}, {IDCANCEL, Kind::PushButton}, {IDHELP, Kind::PushButton}};
  struct Case {
    const wchar_t* name;
    std::vector<Control> controls;
  };
  // These are the controls each dialog must have. Others may be present, and they still go through
  // the id and layout checks below.
  const Case cases[] = {
      {L"SETUPDLG", Join({Range(IDC_TYPE_FIRST, IDC_TYPE_LAST, Kind::CheckBox),
                          Range(IDC_DESKTOP_LINK, IDC_MENU_ICONS, Kind::CheckBox),
                          {{IDC_TOGGLE_ALL, Kind::PushButton}, {IDC_NOTE, Kind::RichEdit},
                           {IDC_CONTEXT_ITEMS, Kind::PushButton}},
                          buttons})},
      {L"DONEDLG", {{IDC_DONE_FOLDER, Kind::ReadOnlyEdit}, {IDC_DONE_HELP, Kind::PushButton},
                    {IDC_DONE_LICENSE, Kind::PushButton}, {IDC_DONE_WEB, Kind::PushButton},
                    {IDC_DONE_HEADING, Kind::Text}, {IDOK, Kind::PushButton}}},
      {L"SETUPCONTEXTITEMS",
       Join({Range(IDC_ITEM_FIRST, IDC_ITEM_LAST, Kind::CheckBox), {{IDC_ALWAYS_ARC, Kind::Edit}}, buttons})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.name).c_str());
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), c.name, nullptr, QuietDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    for (const Control& control : c.controls) {
      SCOPED_TRACE(testing::Message() << "control " << control.id);
      HWND window = GetDlgItem(dialog, control.id);
      ASSERT_NE(window, nullptr);
      ExpectKind(window, control.kind);
    }

    std::vector<HWND> children;
    EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&children));
    RECT client;
    GetClientRect(dialog, &client);
    std::set<int> ids;
    std::vector<RECT> placed;
    for (HWND child : children) {
      const int id = GetDlgCtrlID(child);
      // Static texts and similar controls that no code addresses share the id -1, which may also
      // be reported as its 16-bit form 0xFFFF, so they are exempt from the uniqueness check.
      if (id != -1 && id != 0xFFFF) {
        EXPECT_TRUE(ids.insert(id).second) << "id " << id << " used twice";
      }
      RECT r;
      GetWindowRect(child, &r);
      // GetWindowRect reports screen coordinates. The RECT is converted as two points: with the
      // client area's origin at (100, 200), a corner at (110, 220) becomes (10, 20).
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right && r.bottom <= client.bottom)
          << "control " << id << " leaves the dialog";
      // The class is checked as well, because the same low style bits mean something else
      // elsewhere: the value 7 is BS_GROUPBOX for a button but SS_BLACKFRAME for a static control.
      const bool groupBox = (GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX &&
                            lstrcmpiW(ClassOf(child).c_str(), L"Button") == 0;
      if (groupBox) continue;
      // Each control is compared only with those placed before it and is added afterwards, so a
      // pair is tested once and no control meets itself. Controls that merely share an edge, such
      // as 0 to 50 and 50 to 100, do not intersect.
      for (const RECT& other : placed) {
        RECT overlap;
        EXPECT_FALSE(IntersectRect(&overlap, &r, &other)) << "control " << id << " overlaps another";
      }
      placed.push_back(r);
    }
    DestroyWindow(dialog);
  }
  FreeLibrary(richEdit);
}

#pragma pack(push, 2)
// One entry of the icon directory as stored in the resource, 14 bytes long. Without the 2-byte
// packing the compiler would pad it to 16, and the second entry would be read at offset 22 instead
// of 20.
struct GroupIconEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(Resources, IconHoldsEverySize) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC group = FindResourceW(module, L"KVXICON", RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  const BYTE* directory = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
  ASSERT_NE(directory, nullptr);
  // The directory starts with three WORDs, the last of which, at offset 4, is the number of
  // entries; the entries follow at offset 6.
  const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const GroupIconEntry* entry = reinterpret_cast<const GroupIconEntry*>(directory + 6 + i * sizeof(GroupIconEntry));
    // The width is a single byte and cannot hold 256, so 0 stands for it.
    sizes.insert(entry->width == 0 ? 256 : entry->width);
    EXPECT_EQ(entry->bitCount, 32);
  }
  // Comparing whole sets makes an additional size fail as well as a missing one.
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
  for (int size : {16, 32, 48}) {
    // LoadImageW may scale another image to the requested size, so success here shows that the
    // icon loads, while the set above proves which sizes exist. Without LR_SHARED the handle
    // belongs to the caller and must be destroyed.
    HICON icon = static_cast<HICON>(LoadImageW(module, L"KVXICON", IMAGE_ICON, size, size, 0));
    EXPECT_NE(icon, nullptr) << size;
    if (icon != nullptr) DestroyIcon(icon);
  }
}

// Read from the built Uninstall.exe: Wine runs every process elevated, so the level it asks
// for can only be seen in the manifest it carries. Windows starts a requireAdministrator
// program through the consent prompt (or refuses it), never with a filtered token.
TEST(Resources, ManifestAsksForWhatTheProgramNeeds) {
  // Loaded as a data file, the program is only mapped for its resources; none of its code runs.
  HMODULE module = LoadLibraryExW(kvxtest::ProgramUnderTest().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
  // The manifest has no terminating NUL, so its length comes from SizeofResource. The copy must be
  // made before FreeLibrary, which unmaps the memory `text` points to.
  const std::string xml(text, SizeofResource(module, manifest));
  FreeLibrary(module);
  for (const char* part : {"level=\"requireAdministrator\"", "uiAccess=\"false\"", "Microsoft.Windows.Common-Controls",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", ">system</dpiAwareness>"}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(xml.find("asInvoker"), std::string::npos);
}

}  // namespace
