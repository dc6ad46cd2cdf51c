// Waiting for the heap texts.
