#include "lang/dialog_translation.h"
