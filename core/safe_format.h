#pragma once
// Formats texts that come from resources or translations. Each "%s" (or "%ls") takes the next
// of the given texts, "%%" gives "%", and every other conversion, or a "%s" beyond the given
// texts, is copied literally: a faulty translation can never crash the program or read stray
// arguments. The result is cut to capacity - 1 units and always terminated.
#include <initializer_list>

void FormatTextSafe(wchar_t* destination, int capacity, const wchar_t* format,
                    std::initializer_list<const wchar_t*> texts);
