// Waiting for the game.
