#include "lang/language_file.h"
