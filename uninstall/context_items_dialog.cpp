#include "uninstall/context_items_dialog.h"
