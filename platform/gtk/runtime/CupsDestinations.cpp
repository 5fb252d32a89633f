/*
 * Describes the user's default print destination and sends PDF files to a CUPS destination as
 * jobs. Each public method of CupsDestinations looks the destination up again by name, so no CUPS
 * object is held between calls. A submission must go in order: create the job, start its document,
 * write the data, finish. Once the job exists, a failure in a later step cancels it. A job id of 0
 * means that nothing was printed.
 */
#include "platform/gtk/runtime/CupsDestinations.h"

#include <cups/cups.h>
#include <cups/pwg.h>
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace platform::webkit {

namespace {

constexpr char kStoppedState[] = "5";  // printer-state: idle 3, processing 4, stopped 5

struct DestDeleter {
  // The count is 1 because cupsGetNamedDest allocates a single destination; cupsFreeDests releases
  // its options with it.
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct InfoDeleter {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoDeleter>;

// The destination by name with the user's options, or the user's default.
DestPtr FindDest(const char* name) {
  return DestPtr(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name, nullptr));
}

// The text belongs to dest and is valid while dest lives; null when the option is not set.
const char* Option(const cups_dest_t& dest, const char* name) {
  return cupsGetOption(name, dest.num_options, dest.options);
}

// The destination's default paper. Not cupsGetDestMediaDefault: it answered
// Letter for an A4 queue (the paper of the process's locale), not the
// destination's default.
PaperMm DefaultMedia(cups_dest_t* dest, cups_dinfo_t* info) {
  return PaperOfMediaAnswer(cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media-col"),
                            cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media"));
}

// One positive integer of a collection, or 0.
int PositiveMember(ipp_t* collection, const char* name) {
  // Asking for IPP_TAG_INTEGER leaves out a dimension given as a range, as for custom sizes, so it
  // counts as 0, no fixed size.
  ipp_attribute_t* member = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
  if (!member || ippGetCount(member) != 1) return 0;
  int value = ippGetInteger(member, 0);
  return value > 0 ? value : 0;
}

// Hundredths of a millimetre, as IPP gives sizes.
PaperMm FromIpp(int width, int length) { return {width / 100.0, length / 100.0}; }

}  // namespace

// The paper in millimetres from either answer; both may be null. The collection is tried first
// because it states the dimensions themselves: 21000 by 29700 gives 210 by 297 mm. If it lacks a
// positive width or length, the media name is looked up instead.
PaperMm PaperOfMediaAnswer(ipp_attribute_t* mediaColDefault, ipp_attribute_t* mediaDefault) {
  if (mediaColDefault && ippGetValueTag(mediaColDefault) == IPP_TAG_BEGIN_COLLECTION) {
    ipp_attribute_t* size = ippFindAttribute(ippGetCollection(mediaColDefault, 0), "media-size",
                                             IPP_TAG_BEGIN_COLLECTION);
    ipp_t* dimensions = size ? ippGetCollection(size, 0) : nullptr;
    int x = dimensions ? PositiveMember(dimensions, "x-dimension") : 0;
    int y = dimensions ? PositiveMember(dimensions, "y-dimension") : 0;
    if (x > 0 && y > 0) return FromIpp(x, y);
  }
  if (mediaDefault) {
    const ipp_tag_t tag = ippGetValueTag(mediaDefault);
    if (tag == IPP_TAG_KEYWORD || tag == IPP_TAG_NAME || tag == IPP_TAG_NAMELANG) {
      const char* name = ippGetString(mediaDefault, 0, nullptr);
      if (pwg_media_t* pwg = name ? pwgMediaForPWG(name) : nullptr) {
        if (pwg->width > 0 && pwg->length > 0) return FromIpp(pwg->width, pwg->length);
      }
    }
  }
  return {};  // no paper known: the job is refused rather than laid out on a guess
}

std::optional<PrintDestination> CupsDestinations::DefaultDestination() {
  DestPtr dest = FindDest(nullptr);
  if (!dest) return std::nullopt;
  PrintDestination found;
  found.name = dest->name;
  const char* state = Option(*dest, "printer-state");
  // The two options default differently: a destination without a state counts as not stopped, and
  // one that does not say whether it accepts jobs counts as accepting.
  found.stopped = state != nullptr && std::strcmp(state, kStoppedState) == 0;
  const char* accepting = Option(*dest, "printer-is-accepting-jobs");
  found.acceptingJobs = accepting == nullptr || std::strcmp(accepting, "false") != 0;

  InfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
  // Without info the destination is still returned, with its media left as PrintDestination
  // initialises it.
  if (info) found.media = DefaultMedia(dest.get(), info.get());
  return found;
}

int CupsDestinations::SubmitPdf(const PrintDestination& destination, const std::string& title,
                                const std::string& pdfPath, PaperMm paper) {
  DestPtr dest = FindDest(destination.name.c_str());
  if (!dest) return 0;
  InfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
  if (!info) return 0;
  // Opened before the job is created, so an unreadable file leaves no job behind in the queue.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(pdfPath.c_str(), "rb"), &std::fclose);
  if (!file) return 0;

  // The paper of the document as the job's media: without it the filters fit a
  // landscape page onto the queue's portrait default paper.
  char media[128];
  // The size goes in as hundredths of a millimetre: a landscape page of 297 by 210 mm passes 29700
  // and 21000, which keeps its width and length in that order.
  pwgFormatSizeName(media, sizeof media, "custom", nullptr, static_cast<int>(paper.width * 100),
                    static_cast<int>(paper.height * 100), "mm");
  cups_option_t* options = nullptr;
  int optionCount = cupsAddOption("media", media, 0, &options);
  int jobId = 0;
  ipp_status_t created = cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), &jobId,
                                           title.c_str(), optionCount, options);
  // The create request has been sent with the options, so they can be freed before its outcome is
  // examined.
  cupsFreeOptions(optionCount, options);
  // IPP_STATUS_OK_CONFLICTING is a success in which some attributes were not honoured; statuses
  // above it are treated as a refusal.
  if (created > IPP_STATUS_OK_CONFLICTING || jobId <= 0) {
    g_warning("print: %s took no job: %s", destination.name.c_str(), cupsLastErrorString());
    return 0;
  }
  // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means the scheduler is
  // ready for the data.
  bool started =
      cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get(), jobId, title.c_str(),
                            CUPS_FORMAT_PDF, 0, nullptr, 1) == HTTP_STATUS_CONTINUE;
  bool sent = started;
  char buffer[64 * 1024];
  std::size_t length = 0;
  // A file of 100000 bytes goes out as 65536 and then 34464. The loop ends at a failed write or
  // when fread returns 0, which may be the end of the file or a read error; ferror tells them
  // apart below.
  while (sent && (length = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, length) == HTTP_STATUS_CONTINUE;
  }
  sent = sent && !std::ferror(file.get());
  // Finishing reads the scheduler's answer, also to a document cut short.
  bool finished = started && cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get()) <=
                                 IPP_STATUS_OK_CONFLICTING;
  if (!sent || !finished) {
    // The warning comes before the cancel because the cancel is a CUPS request too and can replace
    // the last error text.
    g_warning("print: job %d on %s failed: %s", jobId, destination.name.c_str(),
              cupsLastErrorString());
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), jobId);
    return 0;
  }
  return jobId;
}

// A destination that can no longer be found is passed over silently, and the result of the cancel
// is not reported.
void CupsDestinations::CancelJob(const PrintDestination& destination, int jobId) {
  if (DestPtr dest = FindDest(destination.name.c_str())) {
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), jobId);
  }
}

}  // namespace platform::webkit
