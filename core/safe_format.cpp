#include "core/safe_format.h"
