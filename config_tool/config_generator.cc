// Waiting for the configuration generator.
