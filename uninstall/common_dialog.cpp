#include "uninstall/common_dialog.h"
