// tumbrx: the door program, Tumbrix on the Halvek kit.
#include "door/door_main.h"
#include "game/game_flow.h"

int main(int argc, char** argv) { return door_main(argc, argv, game_main); }
