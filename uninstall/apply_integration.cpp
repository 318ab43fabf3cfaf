#include "uninstall/apply_integration.h"
