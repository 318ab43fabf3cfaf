#include "uninstall/entry_point.h"
