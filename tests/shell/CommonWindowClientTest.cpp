/*
 * Checks without a real window how a registered plug-in window becomes a pane: registration adds a
 * hidden client, and showing it, updating its rectangle and painting it, in that order, brings the
 * window up.
 */
#include "shell/CommonWindowClient.h"

#include "PaneFixture.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

namespace Plugin {
namespace {

using CommonWindowClientTest = TestSupport::PaneFixture;

TEST_F(CommonWindowClientTest, APluginPaneKeepsItsLayoutUnderItsNameAndNeverFloats) {
    CommonWindowClientHost host;
    System::findService<CommonWindowClients>()->registerWindowClient(u"窓", 0);
    ASSERT_EQ(host.panes().size(), 1u);
    CommonWindowClient& client = *host.panes()[0];
    EXPECT_EQ(client.title(), u"窓");
    EXPECT_STREQ(client.section(), "Window.窓");
    EXPECT_TRUE(client.hidden());
    EXPECT_EQ(TestSupport::thrownText([&] { client.recreateClient(); }),
              "not support floating window\n\n[Place]\nPlugin::CommonWindowClient::recreateClient()");

    // Hidden, it paints nothing and shows no window; shown, the window goes below the title strip.
    client.procPaint();
    EXPECT_FALSE(client.windowShown());
    client.setShow(true);
    client.updateRect(false);
    client.procPaint();
    EXPECT_TRUE(client.windowShown());
    const Window::Rect below = client.windowRect();
    EXPECT_EQ(below.x, 0);
    EXPECT_GT(below.y, 0);
    // The bottom stays at 100: the title strip's height is taken off the window instead of pushing
    // it down past the pane.
    EXPECT_EQ(below.y + below.height, 100);
    client.setShow(false);
    EXPECT_FALSE(client.windowShown());
}

} // namespace
} // namespace Plugin
