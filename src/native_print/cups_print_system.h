// The print system on CUPS (libcups): the scheduler named by the CUPS client configuration
// (CUPS_SERVER, client.conf), its queues, and jobs streamed to them as PDF.
#pragma once

#include "src/native_print/print_error.h"
#include "src/native_print/print_system.h"

namespace zarvo {

class CupsPrintSystem final : public PrintSystem {
 public:
  std::vector<PrinterListing> list_printers(std::string& default_name) override;
  PrinterDescription describe(const std::string& printer) override;
  std::unique_ptr<PrintDevice> open_device(const std::string& printer, const PrinterDescription& description,
                                           const MediaDescription& medium, const DriverSettings& settings) override;
};

// A queue's status from its state (3 idle, 4 processing, 5 stopped) and state reasons: a stopped
// queue or an offline, shut-down or paused reason is "offline"; an empty or missing medium is
// "paper-out"; any other "-error" reason is "error"; else "ready".
std::string cups_printer_status(int state, const std::string& reasons);

// The scheduler's failure as libcups last reported it: its status code with the scheduler's own
// message. When the scheduler was never reached libcups keeps a system error text (often a stale
// one) beside its status code; the status's own name goes with that code instead.
SystemError cups_error_of(int status, const char* text);

}  // namespace zarvo
