#include "uninstall/command_line.h"
