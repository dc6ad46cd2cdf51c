// Waiting for the serial driver.
