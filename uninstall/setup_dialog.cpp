#include "uninstall/setup_dialog.h"
