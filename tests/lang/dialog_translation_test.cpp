/*
 * Builds real dialogs from template resources, translates them and compares window rectangles and
 * texts before and after. The records are hashed with TranslationKey, written to a scratch file
 * once for the suite and loaded into one table that the tests share. A test creates its dialog,
 * measures it, calls TranslateDialog and checks the result, in most scaling cases through
 * ExpectScaled. The dialog name given to TranslateDialog selects the records and need not be the
 * template's name, so one template can be run against different sets of records.
 */
#include "lang/dialog_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace {

// A language file written for these tests: texts of the test templates under several
// dialog names, each name with its own size record.
class DialogTranslation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    struct Record {
      const wchar_t* dialog;
      const wchar_t* text;
      const char* value;
    } records[] = {
        {L"PLAINDLG", L"", "120*100"},     {L"PLAINDLG", L"Setup", "\"Einrichtung\""},
        {L"PLAINDLG", L"Child", "\"Kind\""}, {L"PLAINDLG", L"OK", "\"Gut\""},
        {L"TEXTONLY", L"Setup", "\"Einrichtung\""}, {L"TEXTONLY", L"Child", "\"Kind\""},
        {L"TALL", L"", "100*150"},         {L"MANY", L"", "120*100"},
        {L"MANY", L"Child", "\"Kind\""},
    };
    std::string file = "[Language]\r\n***messages***\r\n";
    for (const Record& r : records) {
      wchar_t key[10];
      // The key covers the dialog name as well as the text, so "Child" needs its own record under
      // PLAINDLG, TEXTONLY and MANY. With an empty text the record holds the size, width percent
      // before height percent: "120*100" widens by a fifth and leaves the height factor at 100.
      // The first eight characters of the buffer are the key written to the file.
      TranslationKey(DialogKind, r.dialog, r.text, key);
      file += std::string(key, key + 8) + "=" + r.value + "\r\n";
    }
    const std::wstring path = kvxtest::MakeScratchFolder(L"lang-dialogs") + L"\\dialogs.lng";
    ASSERT_TRUE(kvxtest::WriteFileBytes(path, file));
    ReadMessagesSection(table, path.c_str());
    ASSERT_TRUE(IsLanguageFileLoaded(table));
  }
  static void TearDownTestSuite() { FreeLanguageTable(table); }

  // GoogleTest makes a new fixture object for each test, so this list holds just the dialogs of
  // the test that ends here, while the static table lives on until TearDownTestSuite.
  void TearDown() override {
    for (HWND dialog : dialogs) DestroyWindow(dialog);
  }

  HWND Create(const wchar_t* templateName) {
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), templateName, nullptr, &Procedure, 0);
    // An ASSERT macro returns without a value and would not compile in a function that returns a
    // window, so the failure is recorded here and the callers stop on null themselves.
    EXPECT_NE(nullptr, dialog) << templateName;
    if (dialog) dialogs.push_back(dialog);
    return dialog;
  }

  // Returning TRUE for WM_INITDIALOG lets the system set the default focus; FALSE for other
  // messages leaves them to the default dialog handling.
  static INT_PTR CALLBACK Procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

  static LanguageTable table;
  std::vector<HWND> dialogs;
};
LanguageTable DialogTranslation::table;

struct WindowState {
  RECT window;
  std::wstring text;
};

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  return text;
}

// Lists direct children in z-order. The tests pair old and new rectangles by index, which holds as
// long as translating does not reorder the controls.
std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

// Element 0 is the dialog itself and child i is element i + 1. Rectangles are in screen
// coordinates, so a moved dialog shows up in its children too.
std::vector<WindowState> StateOf(HWND dialog) {
  std::vector<WindowState> state;
  for (HWND window : std::vector<HWND>{dialog}) {
    WindowState s;
    GetWindowRect(window, &s.window);
    s.text = TextOf(window);
    state.push_back(s);
  }
  for (HWND child : Children(dialog)) {
    WindowState s;
    GetWindowRect(child, &s.window);
    s.text = TextOf(child);
    state.push_back(s);
  }
  return state;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsComboBox(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  return _wcsicmp(name, L"ComboBox") == 0;
}

// The dialog's outer size and each control's place in the client area follow the scaling
// formulas (widths and heights counted one more than the rectangle's extent).
void ExpectScaled(HWND dialog, const RECT& oldWindow, const RECT& oldClient, const std::vector<RECT>& oldChildren,
                  int x, int y) {
  // The extra one carries through to the result. With a window 300 wide and a client area 294
  // wide, outerWidth is 301 and frameWidth 7; at 120 percent the new width is 294 * 120 / 100 =
  // 352, plus 7, so 359. Even at 100 percent the window becomes 301 wide, one pixel more than
  // before.
  const int outerWidth = oldWindow.right - oldWindow.left + 1;
  const int outerHeight = oldWindow.bottom - oldWindow.top + 1;
  const int frameWidth = outerWidth - oldClient.right;
  const int frameHeight = outerHeight - oldClient.bottom;
  RECT w;
  GetWindowRect(dialog, &w);
  EXPECT_EQ(oldClient.right * x / 100 + frameWidth, w.right - w.left);
  EXPECT_EQ(oldClient.bottom * y / 100 + frameHeight, w.bottom - w.top);
  // Taking one dialog border off the total frame height leaves the part above the client area,
  // which is what separates a control's screen offset from its client offset.
  const int topOffset = frameHeight - GetSystemMetrics(SM_CYDLGFRAME);
  const std::vector<HWND> children = Children(dialog);
  ASSERT_EQ(oldChildren.size(), children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    const RECT& r = oldChildren[i];
    RECT now;
    GetWindowRect(children[i], &now);
    // Passing two points converts the whole rectangle from screen to client coordinates, the space
    // in which the scaled positions are expected.
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&now), 2);
    // the controls moved with the dialog: their offsets from its corner are what they were
    EXPECT_EQ((r.left - frameWidth / 2 - oldWindow.left) * x / 100, now.left) << "child " << i;
    // Multiplication comes before the truncating division: a control 50 wide gives 51 * 120 / 100
    // = 61.
    EXPECT_EQ((r.right - r.left + 1) * x / 100, now.right - now.left) << "child " << i;
    EXPECT_EQ((r.top - topOffset - oldWindow.top) * y / 100, now.top) << "child " << i;
    // a combo box's window is its edit part; the height set includes its list
    if (!IsComboBox(children[i])) {
      EXPECT_EQ((r.bottom - r.top + 1) * y / 100, now.bottom - now.top) << "child " << i;
    }
  }
}

std::vector<RECT> ChildRects(HWND dialog) {
  std::vector<RECT> rects;
  for (HWND child : Children(dialog)) {
    RECT r;
    GetWindowRect(child, &r);
    rects.push_back(r);
  }
  return rects;
}

TEST_F(DialogTranslation, NoLanguageFileChangesNothing) {
  LanguageTable empty;
  HWND dialog = Create(L"PLAINDLG");
  ASSERT_NE(nullptr, dialog);
  const auto before = StateOf(dialog);
  // PLAINDLG has records in the shared table, so an unchanged dialog here is due to the empty
  // table and not to a name without records.
  TranslateDialog(empty, dialog, L"PLAINDLG");
  ApplyRtlStyle(empty, dialog);
  const auto after = StateOf(dialog);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_TRUE(SameRect(before[i].window, after[i].window)) << i;
    EXPECT_EQ(before[i].text, after[i].text) << i;
  }
  EXPECT_EQ(0, GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
}

TEST_F(DialogTranslation, TextsWithoutSizeRecordMoveNothing) {
  HWND dialog = Create(L"PLAINDLG");
  ASSERT_NE(nullptr, dialog);
  const auto before = StateOf(dialog);
  TranslateDialog(table, dialog, L"TEXTONLY");
  const auto after = StateOf(dialog);
  EXPECT_EQ(L"Einrichtung", after[0].text);
  EXPECT_EQ(L"Kind", TextOf(GetDlgItem(dialog, 101)));
  EXPECT_EQ(L"OK", TextOf(GetDlgItem(dialog, IDOK)));  // no record for this dialog
  EXPECT_EQ(L"", TextOf(GetDlgItem(dialog, 106)));
  // Exact equality shows that no scaling ran at all: scaling by 100 percent would already add a
  // pixel to the widths and heights.
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(SameRect(before[i].window, after[i].window)) << i;
}

// Empty texts are never looked up: the empty text's key is the dialog's size record.
TEST_F(DialogTranslation, EmptyTextsStayEmpty) {
  HWND dialog = Create(L"NOCAPTIONDLG");
  ASSERT_NE(nullptr, dialog);
  SetWindowTextW(GetDlgItem(dialog, 101), L"");
  // PLAINDLG has a size record, so looking up the empty caption or control text would put
  // "120*100" on the screen.
  TranslateDialog(table, dialog, L"PLAINDLG");
  EXPECT_EQ(L"", TextOf(dialog));
  EXPECT_EQ(L"", TextOf(GetDlgItem(dialog, 101)));
}

TEST_F(DialogTranslation, ScaledDialogKeepsItsCorner) {
  HWND dialog = Create(L"PLAINDLG");
  ASSERT_NE(nullptr, dialog);
  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  const std::vector<RECT> children = ChildRects(dialog);
  TranslateDialog(table, dialog, L"PLAINDLG");
  RECT now;
  GetWindowRect(dialog, &now);
  EXPECT_EQ(window.left, now.left);
  EXPECT_EQ(window.top, now.top);
  // The height factor is 100, yet heights still go through the formula and grow by the one pixel
  // counted extra.
  ExpectScaled(dialog, window, client, children, 120, 100);
  EXPECT_EQ(L"Einrichtung", TextOf(dialog));
  EXPECT_EQ(L"Kind", TextOf(GetDlgItem(dialog, 101)));
  EXPECT_EQ(L"Gut", TextOf(GetDlgItem(dialog, IDOK)));
}

TEST_F(DialogTranslation, CentredDialogGrowsAroundItsCentre) {
  struct Case {
    int left;
    bool clamped;
  } cases[] = {{300, false}, {5, true}};
  for (const Case& c : cases) {
    HWND dialog = Create(L"CENTERDLG");
    ASSERT_NE(nullptr, dialog);
    // Placed before measuring, so that the start position is the case's own and not the one chosen
    // at creation. SWP_NOSIZE makes the two zero sizes ignored.
    SetWindowPos(dialog, nullptr, c.left, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    const std::vector<RECT> children = ChildRects(dialog);
    TranslateDialog(table, dialog, L"PLAINDLG");
    const int outerWidth = window.right - window.left + 1;
    const int newWidth = client.right * 120 / 100 + outerWidth - client.right;
    RECT now;
    GetWindowRect(dialog, &now);
    EXPECT_EQ(c.clamped ? 0 : window.left + (outerWidth - newWidth) / 2, now.left) << c.left;
    EXPECT_EQ(window.top, now.top) << c.left;
    ExpectScaled(dialog, window, client, children, 120, 100);
  }
}

// A mirrored dialog places its controls from its right edge: scaling keeps each control's
// distance from that edge in proportion, so the layout is not flipped.
TEST_F(DialogTranslation, MirroredDialogScalesFromItsRightEdge) {
  SetProcessDefaultLayout(LAYOUT_RTL);
  HWND dialog = Create(L"PLAINDLG");
  // The default layout applies to the whole process. It is reset before the first assertion can
  // leave the test, or later dialogs would be created mirrored as well.
  SetProcessDefaultLayout(0);
  ASSERT_NE(nullptr, dialog);
  ASSERT_NE(0, GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  const std::vector<RECT> children = ChildRects(dialog);
  TranslateDialog(table, dialog, L"PLAINDLG");
  const int frameWidth = window.right - window.left + 1 - client.right;
  POINT origin = {0, 0};  // the client area's right edge, in a mirrored window
  ClientToScreen(dialog, &origin);
  const std::vector<HWND> now = Children(dialog);
  for (size_t i = 0; i < now.size(); ++i) {
    RECT r;
    GetWindowRect(now[i], &r);
    // Both sides are distances from the right edge. With the window's right at 400, a control's
    // right at 360 and a frame of 7, the old distance is 400 - 360 - 3 = 37 and the new one 37 *
    // 120 / 100 = 44.
    EXPECT_EQ((window.right - children[i].right - frameWidth / 2) * 120 / 100, origin.x - r.right) << "child " << i;
    EXPECT_EQ((children[i].right - children[i].left + 1) * 120 / 100, r.right - r.left) << "child " << i;
  }
}

TEST_F(DialogTranslation, DropDownComboBoxKeepsAScaledList) {
  HWND dialog = Create(L"PLAINDLG");
  ASSERT_NE(nullptr, dialog);
  HWND dropDown = GetDlgItem(dialog, 104);
  HWND simple = GetDlgItem(dialog, 105);
  RECT window, client, list, simpleBefore;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  SendMessageW(dropDown, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
  GetWindowRect(simple, &simpleBefore);
  const std::vector<RECT> children = ChildRects(dialog);
  TranslateDialog(table, dialog, L"TALL");
  ExpectScaled(dialog, window, client, children, 100, 150);
  RECT listAfter, simpleAfter;
  SendMessageW(dropDown, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&listAfter));
  // the height given to the combo box holds its edit part and its list, both scaled: the
  // dropped-down list is at least the scaled one and fits in that height
  const RECT& edit = children[3];
  const int heightSet = (edit.bottom - edit.top + 1) * 150 / 100 + (list.bottom - list.top + 1) * 150 / 100;
  EXPECT_GE(listAfter.bottom - listAfter.top, (list.bottom - list.top) * 150 / 100);
  EXPECT_LE(listAfter.bottom - listAfter.top, heightSet);
  // a simple combo box is scaled like any other control: its whole window
  GetWindowRect(simple, &simpleAfter);
  // ExpectScaled skips the height of both combo boxes because it goes by class name, so the simple
  // one is checked here.
  EXPECT_EQ((simpleBefore.bottom - simpleBefore.top + 1) * 150 / 100, simpleAfter.bottom - simpleAfter.top);
}

TEST_F(DialogTranslation, At512ChildrenTheRestIsUntouched) {
  HWND dialog = Create(L"PLAINDLG");
  ASSERT_NE(nullptr, dialog);
  for (int i = 0; i < 520; ++i)
    CreateWindowExW(0, L"STATIC", L"Child", WS_CHILD, 2 * (i % 50), 2 * (i / 50), 20, 8, dialog, nullptr,
                    GetModuleHandleW(nullptr), nullptr);
  const std::vector<HWND> children = Children(dialog);
  // Six controls from the template and the 520 made here. Indexes 0 to 511 are translated, which
  // leaves the last 14 as they were.
  ASSERT_EQ(526u, children.size());
  std::vector<RECT> before = ChildRects(dialog);
  TranslateDialog(table, dialog, L"MANY");
  for (size_t i = 0; i < children.size(); ++i) {
    RECT now;
    GetWindowRect(children[i], &now);
    if (i < 512) {
      // The size alone guarantees a difference, whatever the position: a width of 20 becomes 21 *
      // 120 / 100 = 25.
      EXPECT_FALSE(SameRect(before[i], now)) << i;
      if (i >= 6) {
        EXPECT_EQ(L"Kind", TextOf(children[i])) << i;  // the ones made here
      }
    } else {
      // Screen rectangles can stay equal because this dialog keeps its upper left corner while it
      // grows.
      EXPECT_TRUE(SameRect(before[i], now)) << i;
      EXPECT_EQ(L"Child", TextOf(children[i])) << i;
    }
  }
}

TEST_F(DialogTranslation, RightToLeftMirrorsEveryDialog) {
  LanguageTable rtl;
  // No file is loaded into this table: the flag alone is enough for ApplyRtlStyle to mirror a
  // dialog.
  rtl.rightToLeft = true;
  for (const wchar_t* name : {L"PLAINDLG", L"CENTERDLG", L"NOCAPTIONDLG"}) {
    HWND dialog = Create(name);
    ASSERT_NE(nullptr, dialog);
    const LONG before = GetWindowLongW(dialog, GWL_EXSTYLE);
    ApplyRtlStyle(table, dialog);  // left to right: untouched
    EXPECT_EQ(before, GetWindowLongW(dialog, GWL_EXSTYLE)) << name;
    ApplyRtlStyle(rtl, dialog);
    // Comparing the whole style value also shows that the other extended style bits are kept.
    EXPECT_EQ(before | WS_EX_LAYOUTRTL, GetWindowLongW(dialog, GWL_EXSTYLE)) << name;
  }
}

}  // namespace
