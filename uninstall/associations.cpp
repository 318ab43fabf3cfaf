#include "uninstall/associations.h"
