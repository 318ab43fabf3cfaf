#include "uninstall/uninstall_run.h"
