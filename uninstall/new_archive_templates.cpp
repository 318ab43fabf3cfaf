#include "uninstall/new_archive_templates.h"
