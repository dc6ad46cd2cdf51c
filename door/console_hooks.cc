/*
 * Defines the two hook tables, whose pointers all start null.
 */
#include "door/console_hooks.h"

ConsoleHooks console_hooks;
AccessHooks access_hooks;
