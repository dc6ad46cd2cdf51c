// The sysop's two status lines below the caller window: the caller page, the
// help page, the areas page and the details page. Local screen only; nothing
// here ever reaches the caller.
#pragma once

// The pages show_status draws.
enum : int {
  status_page_caller = 0,
  status_page_help = 1,
  status_page_areas = 2,
  status_page_details = 3,
};

// Frees the two bottom rows (scrolling up when the cursor stands in them),
// makes the caller window current and draws the caller page.
void status_init();
// Draws the page on the status rows and puts the cursor and the attribute
// back. With the display switched off it blanks the whole screen instead and
// hides the cursor. A page outside 0..3 is the caller page.
void show_status(int page);
// Blanks both status rows and leaves the cursor at column 1 of the last row of
// the caller window, with the whole screen as the window.
void status_close();
