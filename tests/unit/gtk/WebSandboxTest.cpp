// Whether WebKit's sandbox can run: asked of bubblewrap before WebKit would
// end the program on its failure. A script stands in for bwrap.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/gtk/runtime/WebSandbox.h"
#include "tests/unit/support/ScopedEnv.h"
#include "tests/unit/support/TempFolder.h"

namespace platform::webkit {
namespace {

TEST(SandboxUnavailableReasonTest, SaysWhyBubblewrapCannotRun) {
  struct Case {
    const char* bwrap;  // the stand-in's script; nullptr: none installed
    const char* disabled;
    std::string reason;
  };
  const Case cases[] = {
      {"#!/bin/sh\nexit 0\n", nullptr, ""},
      {"#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n", nullptr,
       "bubblewrap cannot make its namespaces here (bwrap: No permissions to create new "
       "namespace)"},
      {"#!/bin/sh\nkill -9 $$\n", nullptr, "bubblewrap cannot make its namespaces here"},
      {nullptr, nullptr, "<bwrap> is not installed (package bubblewrap)"},
      {"#!/bin/sh\nexit 0\n", "1", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"},
      {"#!/bin/sh\nexit 0\n", "0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bwrap ? c.bwrap : "(none)");
    TempFolder folder;
    const std::string bwrap = folder.Path("bwrap");
    if (c.bwrap) {
      folder.Write("bwrap", c.bwrap);
      ASSERT_EQ(chmod(bwrap.c_str(), 0755), 0);
    }
    ScopedEnv disabled("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", c.disabled);
    std::string expected = c.reason;
    if (expected.rfind("<bwrap>", 0) == 0) expected.replace(0, 7, bwrap);
    EXPECT_EQ(SandboxUnavailableReason(bwrap), expected);
  }
}

}  // namespace
}  // namespace platform::webkit
