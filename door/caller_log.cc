// Waiting for the caller log and the printer.
#include "door/caller_log.h"

void print_text(std::string_view) {}
