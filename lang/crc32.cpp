#include "lang/crc32.h"
