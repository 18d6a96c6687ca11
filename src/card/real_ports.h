// card/real_ports.h: the PC's own I/O ports, for a real OPL2 card (Linux on x86, as root).
#pragma once

#include <memory>

#include "card/port_bus.h"
#include "platform/os/expected.h"

// Gains access to ports 0x200-0x3FF (every card base and the AdLib ports); other ports read
// 0xFF. Fails with a readable reason where the system refuses (not root, not x86).
Expected<std::unique_ptr<TPortBus>> OpenRealPorts();
