#include "lang/language_select.h"
