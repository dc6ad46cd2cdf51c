// The sysop's two status lines below the caller window: the caller page, the
// help page, the areas page and the details page. Local screen only.
#pragma once

void status_init();
void show_status(int page);
void status_close();
