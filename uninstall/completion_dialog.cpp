#include "uninstall/completion_dialog.h"
