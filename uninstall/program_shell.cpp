#include "uninstall/program_shell.h"
