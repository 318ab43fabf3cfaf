/*
 * Gives RunUninstall an empty body, so a call returns at once without effect.
 */
#include "uninstall/uninstall_run.h"

void RunUninstall() {}
