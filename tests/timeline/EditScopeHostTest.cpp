/*
 * Renames a palette colour while an EditScopeHost is alive and checks, through one shared call
 * log, that the time pane and then the object listener are notified, and that the new name reaches
 * the preset colours.
 */
#include "timeline/EditScopeHost.h"

#include "TimelineFixture.h"
#include "media/PresetColors.h"
#include "timeline/EditTargets.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace Edit;

namespace {

class TimePane : public TimeSettingView {
public:
    explicit TimePane(std::vector<std::string>& calls) : calls(calls) {}
    void refreshTimeSetting(const std::shared_ptr<Object>&) override { calls.push_back("time"); }

    // Refers to the test's local vector, which must outlive the pane; sharing it with the object
    // listener is what makes the order of the two calls visible.
    std::vector<std::string>& calls;

private:
    System::Provider<TimeSettingView> provider_{*this};
};

using EditScopeHostTest = TestSupport::TimelineFixture;

// A palette rename changes what text objects draw: it runs under the edit lock, and the panes and object
// listeners hear of it once it is done.
TEST_F(EditScopeHostTest, PaletteChangesRunInOneUpdateScope) {
    std::vector<std::string> calls;
    TimePane pane(calls);
    events->objectUpdatedListeners.add(this, [&](const ObjectHandle&) { calls.push_back("object"); });
    // Nothing calls the host by name; it only has to exist during the update. Declared after the
    // pane, it is destroyed before it.
    EditScopeHost host(*edit);
    folder.writeFile("install/data/Default/a.palette", "0=ff0000|red\n");
    Effect::PaletteManager& palettes = registry->palettes();
    palettes.reloadPalette();
    Effect::Palette& palette = *palettes.getPaletteMenuList().front()->palette;
    // The file written above names only entry 0, so "green" at index 1 comes from this call and
    // not from disk.
    ASSERT_TRUE(palettes.updatePalette(palette, 1, u"green"));
    // Comparing the whole vector also fails on a repeated notification, not just on a wrong order.
    EXPECT_EQ(calls, (std::vector<std::string>{"time", "object"}));
    const auto colors = Media::presetColors();
    EXPECT_TRUE(std::any_of(colors->begin(), colors->end(),
                            [](const Media::PresetColor& color) { return color.name == u"green"; }));
    // The lambda holds a reference to the local log, so it must not stay registered after the test
    // returns.
    events->objectUpdatedListeners.remove(this);
}

} // namespace
