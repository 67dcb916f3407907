#include "XServerProbe.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TopWindow.h"

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace Platform::Ui;

// The keys of a window's menu bar, typed through the X server: the test entries "platform_ui_x11_*" run it
// under a virtual one, since without a real platform Alt never reaches the bar.
class MenuBarX11 : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            ASSERT_FALSE(qEnvironmentVariableIsSet("ZELTO_X11_TESTS")) << "not on the X11 platform";
            GTEST_SKIP() << "needs an X server; the platform_ui_x11 test entries run it under one";
        }
        x_ = std::make_unique<TestSupport::XServerProbe>();
        ASSERT_TRUE(x_->connected()) << "the toolkit's X server cannot be opened";
        TopWindow::Options options;
        options.menuBar = true;
        window_ = std::make_unique<TopWindow>(options, [this](TopWindow&, const Message& message) {
            if (message.kind == MessageKind::KeyDown)
                keys_.push_back(message);
            return true;
        });
        bar_.appendSubMenu(u"ファイル").appendItem(1, u"開く");
        bar_.appendSubMenu(u"編集").appendItem(2, u"元に戻す");
        bar_.fillMenuBar(*window_->menuBar());
        QWidget* frame = window_->widget();
        frame->resize(320, 240);
        frame->show();
        frame->activateWindow();
        window_->setFocus();
        ASSERT_TRUE(x_->settle([&] {
            return QApplication::activeWindow() == frame && window_->clientWidget()->hasFocus();
        })) << "the window never took the keyboard";
    }
    void TearDown() override {
        window_.reset();
        x_.reset();
    }

    void tap(const char* key) {
        x_->key(key, true);
        x_->key(key, false);
    }

    // The share of the title's pixels in the highlight colour, as the bar paints it now.
    double highlightShare(int title) const {
        QMenuBar& menuBar = *window_->menuBar();
        const QImage picture = menuBar.grab(menuBar.actionGeometry(menuBar.actions().at(title))).toImage();
        const QColor highlight = menuBar.palette().color(QPalette::Highlight);
        int near = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor shown = picture.pixelColor(x, y);
                const int off = std::abs(shown.red() - highlight.red()) +
                                std::abs(shown.green() - highlight.green()) +
                                std::abs(shown.blue() - highlight.blue());
                near += off <= 24;
            }
        }
        return double(near) / std::max(1, picture.width() * picture.height());
    }

    std::unique_ptr<TestSupport::XServerProbe> x_;
    Menu bar_;
    std::unique_ptr<TopWindow> window_;
    std::vector<Message> keys_;
};

TEST_F(MenuBarX11, AltAloneGivesTheBarTheKeysWithTheFirstTitleShownUntilEscape) {
    QMenuBar& menuBar = *window_->menuBar();
    EXPECT_LT(highlightShare(0), 0.05);

    tap("Alt_L");
    ASSERT_TRUE(x_->settle([&] { return menuBar.hasFocus(); })) << "Alt alone left the keys where they were";
    EXPECT_GT(highlightShare(0), 0.3) << "the bar has the keys but shows no title current";
    EXPECT_LT(highlightShare(1), 0.05);

    // Down opens the first menu; Escape closes it back to the bar, still showing where the keys go.
    tap("Down");
    EXPECT_TRUE(
        x_->settle([&] { return QApplication::activePopupWidget() == menuBar.actions().at(0)->menu(); }));
    tap("Escape");
    EXPECT_TRUE(x_->settle([&] { return !QApplication::activePopupWidget(); }));
    EXPECT_TRUE(menuBar.hasFocus());
    EXPECT_GT(highlightShare(0), 0.3);

    // Escape again gives the keys back: no title is current and shortcuts reach the window.
    tap("Escape");
    EXPECT_TRUE(x_->settle([&] { return window_->clientWidget()->hasFocus(); }));
    EXPECT_LT(highlightShare(0), 0.05);
    keys_.clear();
    x_->key("Control_L", true);
    tap("s");
    x_->key("Control_L", false);
    EXPECT_TRUE(x_->settle([&] {
        return std::any_of(keys_.begin(), keys_.end(),
                           [](const Message& key) { return key.key == 'S' && key.modifiers == ModCtrl; });
    })) << "Ctrl+S did not reach the window";
}

} // namespace
