// The default paper in a print destination's answer: media-col-default's
// exact size first, else the size media-default names; nothing for an answer
// of the wrong shape. Built as libcups builds the answers it reads.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "platform/gtk/runtime/CupsDestinations.h"

using platform::PaperMm;
using platform::UsablePaper;
using platform::webkit::PaperOfMediaAnswer;

namespace {

// media-col-default with a media-size of x by y (hundredths of a millimetre),
// laid out by shape.
using Build = std::function<void(ipp_t* answer)>;

// Builds printer answers with libcups and compares the paper size read from them. Closures add the
// media attributes to a new answer, the loop looks both attributes up and hands them over, and the
// result in millimetres is then judged by UsablePaper. Converting and judging are separate steps,
// so a row states both the size and whether it is usable. Malformed rows build their attributes in
// place, as the helpers make just well-formed sizes and names.
void AddSize(ipp_t* answer, std::function<void(ipp_t* size)> fill) {
  ipp_t* size = ippNew();
  fill(size);
  ipp_t* col = ippNew();
  ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
  ippAddCollection(answer, IPP_TAG_PRINTER, "media-col-default", col);
  // The attributes hold their own references to the collections, so this gives up the references
  // made here and leaves the answer intact.
  ippDelete(size);
  ippDelete(col);
}

// The sides are captured by value because the closure runs later, in the test loop. Col(21000,
// 29700) stands for 210 by 297 mm.
Build Col(int x, int y) {
  return [x, y](ipp_t* answer) {
    AddSize(answer, [x, y](ipp_t* size) {
      ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", x);
      ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", y);
    });
  };
}

// The tag can be changed because a media name may come as a keyword or as a name, and both are
// read.
Build Named(const char* name, ipp_tag_t tag = IPP_TAG_KEYWORD) {
  return [name, tag](ipp_t* answer) {
    ippAddString(answer, IPP_TAG_PRINTER, tag, "media-default", nullptr, name);
  };
}

TEST(PaperOfMediaAnswer, ReadsWhatTheAnswerSaysAndNothingOfTheWrongShape) {
  struct Case {
    const char* what;
    std::vector<Build> parts;
    PaperMm paper;
    bool usable;
  };
  // A side that is positive but absurd is still converted and is then rejected by UsablePaper: 100
  // becomes 1 mm, and INT_MAX becomes about 21 km. A zero or negative side gives no exact size at
  // all, so the name is tried next and without one the result is 0 by 0. Names in inches are
  // converted, 8.5 by 11 giving 215.9 by 279.4 mm.
  const Case cases[] = {
      {"an exact A4", {Col(21000, 29700)}, {210, 297}, true},
      {"a receipt roll", {Col(8000, 20000)}, {80, 200}, true},
      {"the exact size wins over the name",
       {Col(8000, 20000), Named("iso_a4_210x297mm")},
       {80, 200},
       true},
      {"a name alone", {Named("iso_a4_210x297mm")}, {210, 297}, true},
      {"a name of a custom size", {Named("custom_100x150mm_100x150mm")}, {100, 150}, true},
      {"letter by its name", {Named("na_letter_8.5x11in")}, {215.9, 279.4}, true},
      {"a name given as a name, not a keyword",
       {Named("iso_a5_148x210mm", IPP_TAG_NAME)},
       {148, 210},
       true},
      {"no answer at all", {}, {0, 0}, false},
      {"a zero side falls back to the name",
       {Col(0, 29700), Named("iso_a5_148x210mm")},
       {148, 210},
       true},
      {"negative sides", {Col(-21000, -29700)}, {0, 0}, false},
      {"a side of 21 km", {Col(INT_MAX, 29700)}, {INT_MAX / 100.0, 297}, false},
      {"a side of 1 mm", {Col(100, 29700)}, {1, 297}, false},
      {"a name nobody knows", {Named("nothing-at-all")}, {0, 0}, false},
      {"a name as an integer",
       {[](ipp_t* a) { ippAddInteger(a, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "media-default", 4); }},
       {0, 0},
       false},
      {"sizes as texts",
       {[](ipp_t* a) {
         // Digits in a text value are not parsed as a number, so this size is ignored although its
         // figures are those of A4.
         AddSize(a, [](ipp_t* size) {
           ippAddString(size, IPP_TAG_ZERO, IPP_TAG_TEXT, "x-dimension", nullptr, "21000");
           ippAddString(size, IPP_TAG_ZERO, IPP_TAG_TEXT, "y-dimension", nullptr, "29700");
         });
       }},
       {0, 0},
       false},
      {"a range of sizes (a roll) is no one size",
       {[](ipp_t* a) {
         AddSize(a, [](ipp_t* size) {
           // A range has the right attribute name but another value type, so no width is taken
           // from it, neither 5000 nor 8000.
           ippAddRange(size, IPP_TAG_ZERO, "x-dimension", 5000, 8000);
           ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", 20000);
         });
       }},
       {0, 0},
       false},
      {"two widths",
       {[](ipp_t* a) {
         AddSize(a, [](ipp_t* size) {
           const int widths[] = {21000, 8000};
           // The type is right here and the count is wrong: with two values the first is not
           // picked.
           ippAddIntegers(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 2, widths);
           ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", 29700);
         });
       }},
       {0, 0},
       false},
      {"a media-col that is an integer",
       {[](ipp_t* a) {
         // The attribute is present but holds no collection to look into.
         ippAddInteger(a, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "media-col-default", 7);
       }},
       {0, 0},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ipp_t* answer = ippNew();
    for (const Build& part : c.parts) part(answer);
    // IPP_TAG_ZERO finds an attribute of any type, so the wrongly typed ones do reach the
    // function. One that is absent is passed as null.
    PaperMm paper = PaperOfMediaAnswer(ippFindAttribute(answer, "media-col-default", IPP_TAG_ZERO),
                                       ippFindAttribute(answer, "media-default", IPP_TAG_ZERO));
    // The tolerance is one unit of the answer, a hundredth of a millimetre, and absorbs rounding
    // in the conversion from inches.
    EXPECT_NEAR(paper.width, c.paper.width, 0.01);
    EXPECT_NEAR(paper.height, c.paper.height, 0.01);
    EXPECT_EQ(UsablePaper(paper), c.usable);
    ippDelete(answer);
  }
}

}  // namespace
