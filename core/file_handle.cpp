#include "core/file_handle.h"
