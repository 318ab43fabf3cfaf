#include "uninstall/remove_integration.h"
