#pragma once
// The printer side of silent printing through the CUPS client library: the
// user's default destination (as lp picks it: LPDEST or PRINTER, then the
// default of lpoptions -d, then the server's), its default media and state,
// and the job that carries a rendered PDF.
#include "platform/browser/PrintJobs.h"

namespace platform::webkit {

class CupsDestinations final : public PrintDestinations {
 public:
  std::optional<PrintDestination> DefaultDestination() override;
  int SubmitPdf(const PrintDestination& destination, const std::string& title,
                const std::string& pdfPath, PaperMm paper) override;
};

}  // namespace platform::webkit
