#include "uninstall/integration_options.h"
