#include "uninstall/program_registration.h"
