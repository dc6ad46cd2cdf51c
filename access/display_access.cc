// Waiting for the secured display check.
