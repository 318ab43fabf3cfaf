#pragma once
// The message handling that every dialog of the program shares, and the help viewer.
#include <windows.h>

// True when the message is handled completely; the dialog procedure then returns TRUE.
bool HandleCommonDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                               const wchar_t* templateName, const wchar_t* helpTopic);
void ShowHelp(const wchar_t* topic);  // null: the help file's contents
void CloseHelp();
void ForceLeftToRightReading(HWND control);

// "<help file>::/html/<topic>.htm", the text the viewer is asked for a topic.
void BuildHelpTopicPath(const wchar_t* helpFilePath, const wchar_t* topic, wchar_t* destination,
                        int capacity);
