#pragma once

// A project that a plug-in's faults must leave whole: objects with items off their defaults and a general
// plug-in's data, saved to a file once the faults are over and loaded back.

#include "TimelineFixture.h"
#include "core/Text.h"
#include "effect/EffectItem.h"
#include "support/UiApplication.h"

#include <map>
#include <string>
#include <vector>

namespace TestSupport {

// Every object's place and effects, each item as the project file writes it, and the plug-ins' data.
struct ProjectContents {
    std::vector<std::string> objects;
    Edit::Project::PluginSettings pluginData;
    bool operator==(const ProjectContents&) const = default;
};

inline ProjectContents contentsOf(Edit::EditService& edit) {
    ProjectContents contents;
    for (const auto& [index, slot] : edit.currentScene()->layerSlots()) {
        for (const Edit::ObjectHandle& object : slot->objects) {
            std::string line = std::to_string(object->layer) + " " + std::to_string(object->start) + "-" +
                               std::to_string(object->end);
            for (const auto& effect : object->effects) {
                line += " [" + System::toUtf8String(effect->name()) + "]";
                for (const Effect::EffectItem* item : effect->items())
                    line += " " + System::toUtf8String(item->name()) + "=" + item->toString();
            }
            contents.objects.push_back(line);
        }
    }
    contents.pluginData = edit.project.pluginSettings;
    return contents;
}

inline void PrintTo(const ProjectContents& contents, std::ostream* out) {
    for (const std::string& line : contents.objects)
        *out << line << "\n";
    for (const auto& [plugin, values] : contents.pluginData)
        for (const auto& [key, value] : values)
            *out << plugin << "." << key << "=" << value << "\n";
}

class ProjectRoundTrip : public TimelineFixture {
protected:
    using TimelineFixture::TimelineFixture;
    // Before the fixture makes its UI loop.
    static void SetUpTestSuite() { ensureUiApplication(); }

    // Two objects whose items are off their defaults, and a general plug-in's data.
    void fillProject() {
        Edit::ObjectHandle picture = make(u"画像ファイル", 0, 0, 29);
        effectOf(*picture, 0).x.fromString("12.5");
        effectOf(*picture, 0).file.fromString("/media/file.tin");
        Edit::ObjectHandle sound = make(u"音声ファイル", 1, 10, 99);
        effectOf(*sound, 0).text.fromString("after the fault");
        edit->project.pluginSettings["general"]["count"] = "3";
    }

    // Saves the project, empties it and loads the file: everything comes back.
    void expectSavedAndReloaded() {
        const ProjectContents before = contentsOf(*edit);
        ASSERT_FALSE(before.objects.empty());
        const std::u16string path = folder.wide("after-faults.zep2");
        ASSERT_TRUE(edit->saveProject(path, true));
        edit->clearProject();
        edit->project.pluginSettings.clear();
        ASSERT_NE(contentsOf(*edit), before);
        ASSERT_TRUE(edit->loadProject(path, false, true));
        EXPECT_EQ(contentsOf(*edit), before);
    }
};

} // namespace TestSupport
