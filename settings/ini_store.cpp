#include "settings/ini_store.h"
