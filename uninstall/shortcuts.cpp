#include "uninstall/shortcuts.h"
