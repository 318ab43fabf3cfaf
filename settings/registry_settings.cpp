#include "settings/registry_settings.h"
