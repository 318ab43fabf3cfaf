#pragma once
// The help viewer: the product's help file, or the language folder's translated copy, shown
// by the system's HTML Help viewer, which is loaded on the first request and kept until the
// program ends.

void ShowHelp(const wchar_t* topic);  // null: the help file's contents
void CloseHelp();
