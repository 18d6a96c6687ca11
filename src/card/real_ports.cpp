// card/real_ports.cpp: port I/O through ioperm(2) where the platform has it.
#include "card/real_ports.h"

#include <cerrno>

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define TIMBRIX_HAVE_PORT_IO 1
#endif

namespace {

// Every base a card of the kind can sit at (0x210-0x2F0) and the AdLib ports: the FM base
// port may change while the program runs, so the whole range is opened once.
constexpr unsigned FirstPort = 0x200, PortCount = 0x200;

#ifdef TIMBRIX_HAVE_PORT_IO
class TRealPorts final : public TPortBus {
 public:
  ~TRealPorts() override { ioperm(FirstPort, PortCount, 0); }
  void out8(std::uint16_t port, std::uint8_t value) override {
    if (port >= FirstPort && port < FirstPort + PortCount) outb(value, port);
  }
  std::uint8_t in8(std::uint16_t port) override {
    return port >= FirstPort && port < FirstPort + PortCount ? inb(port) : 0xFF;
  }
};
#endif

}  // namespace

Expected<std::unique_ptr<TPortBus>> OpenRealPorts() {
#ifdef TIMBRIX_HAVE_PORT_IO
  if (ioperm(FirstPort, PortCount, 1) != 0)
    return MakeUnexpected(MakeSystemError(errno, "Real ports not available"));
  return std::unique_ptr<TPortBus>(new TRealPorts());
#else
  return MakeUnexpected(-1, "Real ports not available on this system");
#endif
}
