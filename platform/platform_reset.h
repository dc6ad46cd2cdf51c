// The platform layer's state as at program start: the host lines, the UARTs
// and the interrupt controller (pc_hardware_reset), the screen model, the
// keyboard's queue, the printers, the drive letters given for long
// directories and the directory listings kept for lookups. What a test
// installs (an injected clock, yield hooks, idle-wait descriptors) stays.
#pragma once

void platform_reset();
