// The browser component on the headless runtime: loader, creation,
// settings, operations and events.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "platform/browser/EngineEnvironment.h"
#include "platform/browser/WVBrowser.h"
#include "platform/browser/WVLoader.h"
#include "tests/unit/support/HeadlessFixture.h"
#include "tests/unit/support/ScopedEnv.h"

namespace platform {
namespace {

using headless::EngineOf;
using headless::HeadlessBrowserEngine;

struct BrowserForm : TForm {
  BrowserForm() : TForm(nullptr, "BrowserForm") {
    SetBounds(0, 0, 800, 600);
    host.Align = TAlign::alClient;
  }
  TWVWindowParent host{this, "host"};
  TWVBrowser browser;
};

class BrowserTest : public HeadlessTest {
 protected:
  // Shows the form, creates the browser and lets the engine report itself.
  void CreateBrowser(BrowserForm& form) {
    form.Show();
    ASSERT_TRUE(form.browser.CreateBrowserIn(form.host));
    Headless().RunPending();
    ASSERT_TRUE(form.browser.Initialized());
  }
};

TEST_F(BrowserTest, LoaderStartsWhenTheModuleExists) {
  EXPECT_TRUE(Loader().RuntimeReady());
  EXPECT_EQ(Loader().LoaderErrorText(), "");
}

TEST_F(BrowserTest, LoaderWithoutModuleOrRuntimeIsNotReadyAndSaysWhy) {
  TWVLoader missing;
  missing.LoaderDllPath = DataFolder() + "/nothing.so";
  EXPECT_FALSE(missing.StartRuntime());
  EXPECT_FALSE(missing.RuntimeReady());
  EXPECT_NE(missing.LoaderErrorText().find("nothing.so"), std::string::npos);

  Headless().runtimeAvailable = false;
  TWVLoader broken;
  broken.LoaderDllPath = LoaderPath();
  EXPECT_FALSE(broken.StartRuntime());
  EXPECT_FALSE(broken.LoaderErrorText().empty());
}

// A start begun without waiting ends at the first question, whichever it is.
TEST_F(BrowserTest, LoaderStartedSoonOpensAtTheFirstQuestion) {
  TWVLoader soon;
  soon.LoaderDllPath = LoaderPath();
  soon.StartRuntimeSoon();
  EXPECT_TRUE(soon.RuntimeReady());
  EXPECT_NE(soon.Runtime(), nullptr);

  TWVLoader missing;
  missing.LoaderDllPath = DataFolder() + "/nothing.so";
  missing.StartRuntimeSoon();
  EXPECT_NE(missing.LoaderErrorText().find("nothing.so"), std::string::npos);
  EXPECT_FALSE(missing.RuntimeReady());
  EXPECT_EQ(missing.Runtime(), nullptr);
}

TEST(EngineEnvironmentTest, TellsTheEngineWhenNothingCompositesAndKeepsAHintGiven) {
  const char* const kHints[] = {"WEBKIT_DISABLE_COMPOSITING_MODE",
                                "WEBKIT_DISABLE_DMABUF_RENDERER"};
  struct Case {
    bool compositing;
    const char* before;  // null: not set
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {false, nullptr, "1"},
      {true, nullptr, std::nullopt},
      {false, "0", "0"},  // the desk's own choice stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compositing ? "compositing" : "not compositing");
    ScopedEnv compositing(kHints[0], c.before), dmabuf(kHints[1], c.before);
    PrepareBrowserEngine(c.compositing);
    for (const char* hint : kHints) {
      SCOPED_TRACE(hint);
      const char* now = getenv(hint);
      EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.after);
    }
  }
}

TEST_F(BrowserTest, CreationNeedsAReadyRuntimeAndARealisedHost) {
  BrowserForm form;
  EXPECT_FALSE(form.browser.CreateBrowserIn(form.host));  // not shown yet
  form.Show();
  GlobalWebView2Loader = nullptr;
  EXPECT_FALSE(form.browser.CreateBrowserIn(form.host));
  GlobalWebView2Loader = &Loader();
  EXPECT_TRUE(form.browser.CreateBrowserIn(form.host));
  EXPECT_EQ(form.host.Browser, &form.browser);
  EXPECT_FALSE(form.browser.CreateBrowserIn(form.host));  // one engine only
}

TEST_F(BrowserTest, OperationsWaitForTheEngineAndThenReachIt) {
  BrowserForm form;
  int created = 0;
  form.browser.OnAfterCreated = [&](TWVBrowser& b) {
    ++created;
    EXPECT_TRUE(b.Navigate("https://example.test/"));  // usable inside its own event
  };
  EXPECT_FALSE(form.browser.Navigate("https://too.early/"));
  form.Show();
  ASSERT_TRUE(form.browser.CreateBrowserIn(form.host));
  EXPECT_FALSE(form.browser.ExecuteScript("1"));  // created, but not reported yet
  EXPECT_EQ(created, 0);
  Headless().RunPending();
  EXPECT_EQ(created, 1);

  HeadlessBrowserEngine& engine = EngineOf(form.browser);
  EXPECT_TRUE(form.browser.ExecuteScript("iClose()"));
  EXPECT_TRUE(form.browser.ClearBrowsingData(COREWEBVIEW2_BROWSING_DATA_KINDS_COOKIES));
  EXPECT_TRUE(form.browser.SetVirtualHostNameToFolderMapping(
      "local.assets", "/x", COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW));
  EXPECT_TRUE(form.browser.MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
  form.browser.NotifyParentWindowPositionChanged();
  EXPECT_EQ(engine.operations, (std::vector<std::string>{
                                   "ApplySettings", "FitToHost", "Navigate https://example.test/",
                                   "ExecuteScript iClose()", "ClearBrowsingData 64",
                                   "SetVirtualHostNameToFolderMapping local.assets=/x:1",
                                   "MoveFocus", "NotifyParentWindowPositionChanged"}));
  form.host.FitToHost();
  EXPECT_EQ(engine.fitToHostCalls, 2);
}

TEST_F(BrowserTest, SettingsKeptBeforeCreationAreAppliedAtCreation) {
  BrowserForm form;
  form.browser.SetUserAgent("Tembrix Duranol");
  form.browser.SetAreDevToolsEnabled(false);
  form.browser.SetAreDefaultScriptDialogsEnabled(false);
  CreateBrowser(form);
  HeadlessBrowserEngine& engine = EngineOf(form.browser);
  EXPECT_EQ(engine.settings.UserAgent, "Tembrix Duranol");
  EXPECT_FALSE(engine.settings.AreDevToolsEnabled);
  EXPECT_FALSE(engine.settings.AreDefaultScriptDialogsEnabled);
  EXPECT_TRUE(engine.settings.IsStatusBarEnabled);

  form.browser.SetIsStatusBarEnabled(false);
  form.browser.SetIsPasswordAutosaveEnabled(false);
  form.browser.SetIsGeneralAutofillEnabled(false);
  EXPECT_EQ(engine.settings, form.browser.Settings());
  EXPECT_FALSE(engine.settings.IsGeneralAutofillEnabled);
}

TEST_F(BrowserTest, EventsReachTheHandlersAndTheirAnswersGoBack) {
  BrowserForm form;
  std::vector<std::string> seen;
  TWVBrowser& b = form.browser;
  b.OnNavigationStarting = [&](TWVBrowser&, TCoreWebView2NavigationStartingEventArgs& a) {
    seen.push_back("starting " + a.Uri);
  };
  b.OnNavigationCompleted = [&](TWVBrowser&, TCoreWebView2NavigationCompletedEventArgs& a) {
    seen.push_back("completed " + std::to_string(a.IsSuccess) + " " +
                   std::to_string(a.WebErrorStatus));
  };
  b.OnDOMContentLoaded = [&](TWVBrowser&) { seen.push_back("dom"); };
  b.OnWebMessageReceived = [&](TWVBrowser&, TCoreWebView2WebMessageReceivedEventArgs& a) {
    seen.push_back("message " + a.WebMessageAsJson + " from " + a.Source);
  };
  b.OnNewWindowRequested = [&](TWVBrowser&, TCoreWebView2NewWindowRequestedEventArgs& a) {
    a.Handled = true;
  };
  b.OnScriptDialogOpening = [&](TWVBrowser&, TCoreWebView2ScriptDialogOpeningEventArgs& a) {
    a.ResultText = a.DefaultText + "!";
    a.Accept();
  };
  b.OnAcceleratorKeyPressed = [&](TWVBrowser&, TCoreWebView2AcceleratorKeyPressedEventArgs& a) {
    a.Handled = a.VirtualKey == 0x70;
  };
  b.OnContextMenuRequested = [&](TWVBrowser&, TCoreWebView2ContextMenuRequestedEventArgs& a) {
    while (a.MenuItems->Count() > 0) a.MenuItems->RemoveValueAtIndex(0);
  };
  b.OnServerCertificateErrorDetected =
      [&](TWVBrowser&, TCoreWebView2ServerCertificateErrorDetectedEventArgs& a) {
        a.Action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL;
      };
  CreateBrowser(form);
  HeadlessBrowserEngine& engine = EngineOf(b);

  engine.SimulateNavigationStarting("https://a.test/");
  engine.SimulateNavigationCompleted(false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
  engine.SimulateDOMContentLoaded();
  engine.SimulateWebMessage(R"({"do":"Max"})");
  EXPECT_EQ(seen, (std::vector<std::string>{"starting https://a.test/", "completed 0 12", "dom",
                                            R"(message {"do":"Max"} from https://a.test/)"}));
  EXPECT_TRUE(engine.SimulateNewWindowRequested("https://a.test/w").Handled);
  auto dialog = engine.SimulateScriptDialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "q", "d");
  EXPECT_TRUE(dialog.Accepted);
  EXPECT_EQ(dialog.ResultText, "d!");
  EXPECT_TRUE(engine.SimulateAcceleratorKey(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 0x70).Handled);
  EXPECT_FALSE(engine.SimulateAcceleratorKey(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 0x41).Handled);
  EXPECT_EQ(engine.SimulateContextMenu(5), 0u);
  EXPECT_EQ(engine.SimulateCertificateError("https://a.test/").Action,
            COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
}

TEST_F(BrowserTest, MessagesOfADocumentGivenAsTextComeFromItsOwnSource) {
  BrowserForm form;
  std::string source;
  form.browser.OnWebMessageReceived =
      [&](TWVBrowser&, TCoreWebView2WebMessageReceivedEventArgs& a) { source = a.Source; };
  CreateBrowser(form);
  HeadlessBrowserEngine& engine = EngineOf(form.browser);
  form.browser.Navigate("https://server.test/");
  form.browser.NavigateToString("<p>offline</p>");
  engine.SimulateWebMessage(R"({"do":"home"})");
  EXPECT_EQ(source, kStringDocumentSource);
  EXPECT_EQ(engine.htmlDocuments, (std::vector<std::string>{"<p>offline</p>"}));
}

TEST_F(BrowserTest, EventsWithoutHandlersKeepTheirDefaults) {
  BrowserForm form;
  CreateBrowser(form);
  HeadlessBrowserEngine& engine = EngineOf(form.browser);
  EXPECT_FALSE(engine.SimulateNewWindowRequested("https://a.test/w").Handled);
  EXPECT_FALSE(engine.SimulateScriptDialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, "m").Accepted);
  EXPECT_EQ(engine.SimulateContextMenu(3), 3u);
  EXPECT_EQ(engine.SimulateCertificateError("https://a.test/").Action,
            COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
}

TEST_F(BrowserTest, ErrorInAnEventHandlerIsReportedAndTheAnswerStillReturns) {
  BrowserForm form;
  form.browser.OnScriptDialogOpening = [](TWVBrowser&,
                                          TCoreWebView2ScriptDialogOpeningEventArgs& a) {
    a.Accept();
    throw std::runtime_error("dialog failed");
  };
  CreateBrowser(form);
  EXPECT_TRUE(EngineOf(form.browser)
                  .SimulateScriptDialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "sure?")
                  .Accepted);
  EXPECT_EQ(Headless().messageBoxes, (std::vector<std::string>{"dialog failed"}));
}

TEST_F(BrowserTest, PrintReportsItsOutcomeLaterWithTheBrowsersSettings) {
  BrowserForm form;
  std::vector<COREWEBVIEW2_PRINT_STATUS> outcomes;
  auto record = [&](COREWEBVIEW2_PRINT_STATUS s) { outcomes.push_back(s); };
  EXPECT_FALSE(form.browser.Print(record));  // no browser yet: done never runs
  CreateBrowser(form);
  HeadlessBrowserEngine& engine = EngineOf(form.browser);

  form.browser.PrintSettings().Orientation = COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE;
  EXPECT_TRUE(form.browser.Print(record));
  EXPECT_TRUE(outcomes.empty());  // a job reports after the call has returned
  Headless().RunPending();
  EXPECT_EQ(outcomes, (std::vector{COREWEBVIEW2_PRINT_STATUS_SUCCEEDED}));
  ASSERT_EQ(engine.printJobs.size(), 1u);
  EXPECT_EQ(engine.printJobs[0].Orientation, COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE);

  engine.completePrintsAtOnce = false;
  EXPECT_TRUE(form.browser.Print(record));
  Headless().RunPending();
  EXPECT_EQ(outcomes.size(), 1u);
  engine.CompletePrint(COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE);
  EXPECT_EQ(outcomes.back(), COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE);
  EXPECT_EQ(outcomes.size(), 2u);
}

TEST_F(BrowserTest, PrintOfADestroyedBrowserNeverReports) {
  auto form = std::make_unique<BrowserForm>();
  CreateBrowser(*form);
  bool reported = false;
  form->browser.Print([&](COREWEBVIEW2_PRINT_STATUS) { reported = true; });
  form.reset();
  Headless().RunPending();
  EXPECT_FALSE(reported);
  EXPECT_TRUE(Headless().engines.empty());
}

TEST_F(BrowserTest, EngineDestroyedBeforeItReportedStaysSilent) {
  auto form = std::make_unique<BrowserForm>();
  bool created = false;
  form->browser.OnAfterCreated = [&](TWVBrowser&) { created = true; };
  form->Show();
  ASSERT_TRUE(form->browser.CreateBrowserIn(form->host));
  form.reset();
  Headless().RunPending();
  EXPECT_FALSE(created);
}

}  // namespace
}  // namespace platform
