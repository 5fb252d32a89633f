#pragma once
// The printer side of silent printing through the CUPS client library: the
// user's default destination (as lp picks it: LPDEST or PRINTER, then the
// default of lpoptions -d, then the server's), its default media and state,
// and the job that carries a rendered PDF.
#include <cups/ipp.h>

#include "platform/browser/PrintJobs.h"

namespace platform::webkit {

// The default paper in a destination's answer: the media-size of its
// media-col-default (exact dimensions, also for a custom size), else the
// size named by its media-default; {0, 0} when neither names one. Either
// attribute may be null or of any shape (the answer comes from a print
// server). Whether the paper is usable is DestinationStatus's to say.
PaperMm PaperOfMediaAnswer(ipp_attribute_t* mediaColDefault, ipp_attribute_t* mediaDefault);

class CupsDestinations final : public PrintDestinations {
 public:
  std::optional<PrintDestination> DefaultDestination() override;
  int SubmitPdf(const PrintDestination& destination, const std::string& title,
                const std::string& pdfPath, PaperMm paper) override;
  void CancelJob(const PrintDestination& destination, int jobId) override;
};

}  // namespace platform::webkit
