#include "core/path_string.h"
