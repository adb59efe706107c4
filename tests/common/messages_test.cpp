// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/source_caption.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "support/scripted_ui.h"

namespace kalvinor {
namespace {

// The modal result codes are fixed numbers that callers compare against, so each value is pinned
// here.
TEST(NewMessagedlg, ReturnsTheModalResultAndTheCheckBox) {
  EXPECT_EQ(mrOK, 1);
  EXPECT_EQ(mrCancel, 2);
  EXPECT_EQ(mrIgnore, 5);
  EXPECT_EQ(mrYes, 6);
  EXPECT_EQ(mrNo, 7);
  EXPECT_EQ(mrAll, 8);

  ScriptedUi ui;
  // The scripted UI answers the next dialog with Yes and with its check box ticked.
  ui.QueueAnswer(mrYes, true);
  bool dontAsk = false;
  const int result = NewMessagedlg(ui, "Fit format", "Stretch intensity-levels ",
                                   "Make my choice the default for TIF/FITS", true, mbYes | mbNo,
                                   MsgKind::Confirmation, &dontAsk);
  EXPECT_EQ(result, mrYes);
  EXPECT_TRUE(dontAsk);
  // Exactly one dialog must have been shown, with the check box visible and its caption given.
  ASSERT_EQ(ui.Messages().size(), 1u);
  // The box caption carries two trailing blanks.
  EXPECT_EQ(ui.Messages()[0].checkText, "Make my choice the default for TIF/FITS  ");
  EXPECT_TRUE(ui.Messages()[0].showCheck);
}

TEST(NewMessagedlg, WithoutACheckBoxDontAskAgainStaysClear) {
  ScriptedUi ui;
  ui.QueueAnswer(mrNo, true);  // a box that is not shown cannot be ticked
  // dontAsk starts true, so the test shows that the call clears it instead of leaving it as it
  // was.
  bool dontAsk = true;
  EXPECT_EQ(NewMessagedlg(ui, "t", "x", "", false, mbYes | mbNo, MsgKind::Confirmation, &dontAsk),
            mrNo);
  EXPECT_FALSE(dontAsk);
}

// One case per tab request: the page limit and single-image flag set up, the page asked for, the
// page that ends up shown, and the message expected.
struct GateCase {
  int pageLimit;
  bool singleImage;
  int requested;
  int shown;
  const char* title;  // nullptr: no message
  const char* text;
};

class PageGating : public ::testing::TestWithParam<GateCase> {};

TEST_P(PageGating, RefusesPagesTheWorkHasNotReached) {
  const GateCase& c = GetParam();
  Session s;
  s.Progress.PageLimit = c.pageLimit;
  s.Source.SingleImage = c.singleImage;
  ScriptedUi ui;
  // GateTab returns the page actually shown, which is the requested page when allowed or a
  // fallback when refused.
  EXPECT_EQ(GateTab(s.Progress, s.Source.SingleImage, ui, c.requested), c.shown);
  if (!c.title) {
    EXPECT_TRUE(ui.Messages().empty());
    return;
  }
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].title, c.title);
  EXPECT_EQ(ui.Messages()[0].text, c.text);
  EXPECT_EQ(ui.Messages()[0].buttons, static_cast<unsigned>(mbOK));
  EXPECT_EQ(ui.Messages()[0].kind, MsgKind::Information);
}

// With limit 0, requests for pages 1 to 4 stay on page 0 with a message, while page 5 is allowed.
// With limit 2, page 3 falls back to 2. With a single image, pages 0 and 1 go to page 3. The text
// is compared with its leading blanks, which differ by page requested: 10, 9, 9, then 6.
INSTANTIATE_TEST_SUITE_P(
    EachPageLimit, PageGating,
    ::testing::Values(
        GateCase{0, false, 0, 0, nullptr, nullptr},
        GateCase{0, false, 1, 0, "Не торопитесь! ", "          Страница пока не доступна       "},
        GateCase{0, false, 2, 0, "Не торопитесь! ", "         Страница пока не доступна       "},
        GateCase{0, false, 3, 0, "Не торопитесь! ", "         Страница пока не доступна       "},
        GateCase{0, false, 4, 0, "Не торопитесь! ", "      Страница пока не доступна       "},
        GateCase{0, false, 5, 5, nullptr, nullptr}, GateCase{2, false, 1, 1, nullptr, nullptr},
        GateCase{2, false, 2, 2, nullptr, nullptr},
        GateCase{2, false, 3, 2, "Не торопитесь! ", "         Страница пока не доступна       "},
        GateCase{4, false, 4, 4, nullptr, nullptr}, GateCase{5, false, 4, 4, nullptr, nullptr},
        GateCase{5, true, 0, 3, "Illegal tabpage",
                 "single image: alignment/optimizer page not available"},
        GateCase{5, true, 1, 3, "Illegal tabpage",
                 "single image: alignment/optimizer page not available"},
        GateCase{5, true, 4, 4, nullptr, nullptr}, GateCase{0, true, 5, 5, nullptr, nullptr}));

// Opening the stack page and then the wavelets page moves the workflow step forward, but only when
// the gate allows the page.
TEST(PageGating, StackAndWaveletsPagesAdvanceTheWorkflow) {
  Session s;
  s.Progress.PageLimit = kAboutPage;
  s.Progress.Step = WorkflowStep::LimitSet;
  ScriptedUi ui;
  GateTab(s.Progress, s.Source.SingleImage, ui, kStackPage);
  EXPECT_EQ(s.Progress.Step, WorkflowStep::StackPageSeen);
  GateTab(s.Progress, s.Source.SingleImage, ui, kWaveletsPage);
  EXPECT_EQ(s.Progress.Step, WorkflowStep::WaveletsPageSeen);
  s.Progress.PageLimit = kAlignPage;
  s.Progress.Step = WorkflowStep::SourceOpened;
  GateTab(s.Progress, s.Source.SingleImage, ui, kStackPage);  // refused: the step stays
  EXPECT_EQ(s.Progress.Step, WorkflowStep::SourceOpened);
}

// With the short-name flag, an AVI caption shows only AviFileName; a high-bit AVI reads HI-AVI;
// for PNG the flag gives the plural "PNGs" and keeps the path; SER takes SerFileName and ignores
// the path passed in.
TEST(Captions, NameTheSource) {
  Session s;
  s.Source.InputType = InputKind::AVI;
  s.Source.AviFileName = "jupiter.avi";
  EXPECT_EQ(SourceCaption(s.Source, "/data/jupiter.avi", false),
            "Kalvinor processing AVI: /data/jupiter.avi");
  EXPECT_EQ(SourceCaption(s.Source, "/data/jupiter.avi", true),
            "Kalvinor processing AVI: jupiter.avi");
  s.Source.HiBitAvi = true;
  EXPECT_EQ(SourceCaption(s.Source, "/data/jupiter.avi", false),
            "Kalvinor processing HI-AVI: /data/jupiter.avi");
  s.Source.InputType = InputKind::PNG;
  EXPECT_EQ(SourceCaption(s.Source, "/d/f0.png", false), "Kalvinor processing PNG: /d/f0.png");
  EXPECT_EQ(SourceCaption(s.Source, "/d/f0.png", true), "Kalvinor processing PNGs: /d/f0.png");
  s.Source.InputType = InputKind::SER;
  s.Source.SerFileName = "/d/moon.ser";
  EXPECT_EQ(SourceCaption(s.Source, "", false), "Kalvinor processing SER: /d/moon.ser 0");
  // The status text puts the frame count and the size as width x height into one fixed layout.
  EXPECT_EQ(FramesStatusText(300, 640, 480), "Frames : 300 Imagesize : 640x480");
}

}  // namespace
}  // namespace kalvinor

#include "common/error_report.h"

namespace kalvinor {
namespace {

// With no address set, no mailto link is built, only an empty string.
TEST(ErrorReport, NoAddressNoLink) {
  ErrorReportFields f;
  EXPECT_EQ(BuildErrorReportMailto(f), "");
}

// Every reserved character in the fields is percent-encoded: '@' as %40, ':' as %3A, '/' as %2F,
// '&' as %26, '#' as %23, '%' as %25 and blanks as %20.
TEST(ErrorReport, ValuesCannotBreakTheLink) {
  ErrorReportFields f;
  f.address = "reports@example.org";
  f.version = "V 4.0";
  f.caption = "Kalvinor processing AVI: /home/a&b/#1 100%.avi";
  f.imageWidth = 640;
  f.imageHeight = 480;
  const std::string link = BuildErrorReportMailto(f);
  EXPECT_EQ(
      link.rfind("mailto:reports%40example.org?subject=Error-report%3A%20Kalvinor%20V%204.0", 0),
      0u);
  // The body starts 6 characters after "&body=", the length of that marker.
  const std::string body = link.substr(link.find("&body=") + 6);
  EXPECT_EQ(body.find('&'), std::string::npos);
  EXPECT_EQ(body.find('#'), std::string::npos);
  EXPECT_EQ(body.find(' '), std::string::npos);
  EXPECT_NE(body.find("%2Fhome%2Fa%26b%2F%231%20100%25.avi"), std::string::npos);
  // The blanks before the colon in the image-size line survive as three %20 in a row.
  EXPECT_NE(body.find("Imagesize%20%20%20%3A%20640%20x%20480"), std::string::npos);
  EXPECT_EQ(body.find("ID"), std::string::npos);  // no machine identifier
}

}  // namespace
}  // namespace kalvinor
