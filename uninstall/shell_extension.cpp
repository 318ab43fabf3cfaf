#include "uninstall/shell_extension.h"
