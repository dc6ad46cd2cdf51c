// The version of the hardware models a serial driver reads to know its port at
// rest: the UART models, the line levels they read from the host lines, and the
// interrupt controller with its vectors. Each of them moves it on at every
// change of its state, so what a driver found there holds while it stays the
// same.
#pragma once

#include <cstdint>

extern std::uint64_t hardware_version;
