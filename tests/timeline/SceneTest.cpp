/*
 * Exercises a scene and its project: settings read from and written to text, layers inserted,
 * deleted and moved, the cursor and focus, the scene map, duplication and the search for active
 * objects. Objects go in through LayerObjectManager or the fixture's make, and updateLayerObjects
 * runs after direct adds before the layer lists are read. The layer tests hold on to layer records
 * and objects across a change, to see whether these moved along or were detached with index -1.
 * Many layer numbers have no slot of their own and are answered by one shared empty slot.
 */
#include "TimelineFixture.h"
#include "timeline/EditTargets.h"

#include <array>
#include <gtest/gtest.h>

using namespace Edit;

namespace {

// Adds a quick way to fill layers and to read back where the objects ended up.
class SceneTest : public TestSupport::TimelineFixture {
protected:
    // One object on each of the given layers, frames 0 to 59.
    void fill(std::initializer_list<int32_t> layers) {
        for (int32_t layer : layers)
            LayerObjectManager::addObject(scene(), layer, 0, 59);
        // Once after the last add, before a test reads the layer lists.
        scene().updateLayerObjects();
    }
    // The layer of each object in ascending order, a layer appearing once per object on it.
    // Numbers without a slot contribute nothing, so sparse scenes work too.
    std::vector<int32_t> objectLayers() {
        std::vector<int32_t> result;
        for (int32_t i = 0; i < scene().layerCount(); ++i) {
            for (const auto& object : scene().getLayer(i).objects) {
                // The object's own number must agree with the slot it was found in, so a move that
                // updates just one of the two fails here.
                EXPECT_EQ(object->layer, i);
                result.push_back(i);
            }
        }
        return result;
    }
};

TEST_F(SceneTest, DefaultNamesAndSettings) {
    EXPECT_EQ(Scene::getDefaultName(0), u"Root");
    EXPECT_EQ(Scene::getDefaultName(3), u"Scene3");
    Scene scene(3, 1);
    EXPECT_TRUE(scene.name.empty());
    // With no name set, the display name falls back to the default made from the id.
    EXPECT_EQ(scene.displayName(), u"Scene3");
    EXPECT_EQ(scene.width, 1920);
    EXPECT_EQ(scene.audioRate, 44100);
    EXPECT_EQ(scene.gridX, (std::vector<int32_t>{16, -16}));
    EXPECT_EQ(scene.layerCount(), 1);
}

TEST(SceneSettings, GridTextsZoomAndCamera) {
    std::vector<int32_t> list;
    // Reading stops at the x, so the valid 4 behind it is lost; the space before the 2 does no
    // harm.
    Scene::loadGridSetting(list, u"1, 2,x,4");
    EXPECT_EQ(list, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Scene::saveGridSetting({16, -16}), u"16,-16");

    Scene scene(0, 0);
    // 12345 is cut to the upper limit of 10000, while 750 lies within the range and is stored as
    // given.
    scene.zoom.set(12345);
    EXPECT_EQ(scene.zoom.value, 10000);
    scene.zoom.set(750);
    EXPECT_EQ(scene.zoom.value, 750);

    // A view at its default writes an empty text and not six numbers.
    EXPECT_EQ(scene.cameraView.toString(), "");
    scene.cameraView.fromString("1,2,3,4,5,6");
    EXPECT_EQ(scene.cameraView.toString(), "1.000000,2.000000,3.000000,4.000000,5.000000,6.000000");
    scene.cameraView.fromString("1,2,3");
    EXPECT_EQ(scene.cameraView.values[0], 1.0f);
}

// The reading stops at the first part that is no finite number; the parts before it are set.
TEST(CameraViewTest, ReadingEndsAtThePartThatIsNoNumber) {
    // Two rules meet in the rows. A text without exactly six parts changes nothing. With six
    // parts, values are stored one by one until a bad part: "1,2,x,4,5,6" sets the first two and
    // leaves 30, 40, 50 and 60. nan and inf count as bad, and so does 1e39, which is beyond the
    // range of a float.
    struct Case {
        const char* text;
        std::array<float, 6> values;
    };
    // The values before reading, all different from those in the texts, so an untouched one can be
    // told from one that was read.
    const std::array<float, 6> seen{10, 20, 30, 40, 50, 60};
    const Case cases[] = {
        {"1,2,x,4,5,6", {1, 2, 30, 40, 50, 60}},
        {"x,2,3,4,5,6", seen},
        {"1,2,3,4,5,x", {1, 2, 3, 4, 5, 60}},
        {"nan,2,3,4,5,6", seen},
        {"1,2,3,inf,5,6", {1, 2, 3, 40, 50, 60}},
        {"1,2,3,4,5,-inf", {1, 2, 3, 4, 5, 60}},
        {"1,2,1e39,4,5,6", {1, 2, 30, 40, 50, 60}},
        {"1,2,3,4,5", seen},
        {"1,2,3,4,5,6,7", seen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CameraView view;
        view.values = seen;
        view.fromString(c.text);
        EXPECT_EQ(view.values, c.values);
    }
}

// The view is written rounded to six decimals: one that writes as the default is the default, and what is
// written reads back to a view that writes the same text.
TEST(CameraViewTest, TheWrittenTextDecidesTheDefaultAndReadsBackAlike) {
    // The default is 0,0,-1024,0,0,0. An offset of 0.0000004 rounds away at six decimals and still
    // counts as the default, even where the sign would leave a negative zero; 0.0000006 rounds up
    // to 0.000001 and does not.
    struct Case {
        const char* name;
        std::array<float, 6> values;
        std::string text;
    };
    const Case cases[] = {
        {"the default", {0, 0, -1024, 0, 0, 0}, ""},
        {"within rounding of the default", {0.0000004f, 0, -1024, 0, 0, -0.0000004f}, ""},
        {"written as a negative zero", {-0.0000004f, -0.0f, -1024, 0, 0, 0.0000004f}, ""},
        {"rounded off the default",
         {-0.0000006f, 0, -1024, 0, 0, 0},
         "-0.000001,0.000000,-1024.000000,0.000000,0.000000,0.000000"},
        {"off the default",
         {0, 0, -1023, 0, 0, 0},
         "0.000000,0.000000,-1023.000000,0.000000,0.000000,0.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraView first;
        first.values = c.values;
        EXPECT_EQ(first.toString(), c.text);
        CameraView again;
        // Texts are compared and not values, since -0.0000006 comes back as -0.000001. The empty
        // text leaves the new view at its default, which writes as empty again.
        again.fromString(first.toString());
        EXPECT_EQ(again.toString(), c.text);
    }
}

// A negative number and one just past the end both give the shared empty slot, whose index is -1.
// Reserving a negative layer does nothing, so the count stays 1.
TEST_F(SceneTest, InvalidLayerNumbersFindTheEmptySlot) {
    EXPECT_EQ(scene().getLayer(-1).layer->index, -1);
    EXPECT_EQ(&scene().getLayer(scene().layerCount()), &LayerSlot::empty());
    scene().reserveLayer(-5);
    EXPECT_EQ(scene().layerCount(), 1);
    scene().reserveLayer(3);
    EXPECT_EQ(scene().getLayer(3).layer->index, 3);
}

TEST_F(SceneTest, CursorFrameIsClampedAndFollowsTheFocus) {
    std::vector<int32_t> frames;
    events->frameListeners.add(this, [&](int f) { frames.push_back(f); });
    // An empty scene allows frame 0 alone. With an object on frames 0 to 59 the same request stops
    // at 59, and the listeners hear the clamped frames, not the requested ones.
    edit->setCurrentFrame(100);
    EXPECT_EQ(scene().cursorFrame, 0);
    fill({0});
    edit->setCurrentFrame(100);
    EXPECT_EQ(scene().cursorFrame, 59);
    edit->setCurrentFrame(-5);
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 59, 0}));

    // Placed directly behind the first object on the same layer, so frame 70 lies in this one
    // while the focus is still on the first.
    auto second = LayerObjectManager::addObject(scene(), 0, 60, 99);
    scene().updateLayerObjects();
    scene().focusObject = scene().getLayer(0).objects.front();
    edit->moveFrameFollowFocusObject = true;
    ObjectHandle notified;
    events->focusObjectListeners.add(this, [&](const ObjectHandle& object) { notified = object; });
    edit->setCurrentFrame(70);
    // With the follow setting on, moving the cursor hands the focus to the object under it and
    // tells the focus listeners.
    EXPECT_EQ(scene().focusObject, second);
    EXPECT_EQ(notified, second);
}

TEST_F(SceneTest, DeletingALayerClosesTheGap) {
    fill({0, 1, 2, 3, 4});
    scene().getLayer(2).layer->name = u"消える";
    // A shared copy of the record, so it can still be examined after the layer is gone.
    const auto record = scene().getLayer(2).layer;
    const auto fresh = scene().deleteLayer(2);
    scene().updateLayerObjects();
    EXPECT_EQ(objectLayers(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(record->index, -1);
    // Layers 3 and 4 move down to 2 and 3, and the returned new record fills the place freed at
    // the top, index 4.
    EXPECT_EQ(fresh->index, 4);
    EXPECT_EQ(scene().getLayer(4).layer, fresh);

    scene().reserveLayer(7);
    scene().getLayer(7).layer->name = u"空";
    // Layer 7 is the topmost, so nothing moves down; it just gets a new record without the name.
    scene().deleteLayer(7);
    EXPECT_TRUE(scene().getLayer(7).layer->name.empty());
    EXPECT_EQ(objectLayers(), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(SceneTest, InsertingALayerMovesTheLayersAbove) {
    fill({0, 1, 2, 3});
    const auto old1 = scene().getLayer(1).layer;
    scene().insertLayer(1);
    scene().updateLayerObjects();
    // Layer 0 stays, and 1 to 3 become 2 to 4. The records travel with their objects: the one from
    // layer 1 is now found at 2 with its index changed.
    EXPECT_EQ(objectLayers(), (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_EQ(old1->index, 2);
    EXPECT_EQ(scene().getLayer(2).layer, old1);
    EXPECT_TRUE(scene().getLayer(1).objects.empty());
    for (int32_t i = 0; i < scene().layerCount(); ++i)
        EXPECT_EQ(scene().getLayer(i).layer->index, i);

    // A record given back replaces the slot's own, which is then detached like any other.
    const auto given = std::make_shared<Layer>(3);
    scene().reserveLayer(5);
    // Layer 5 is the top one and has no objects; its record is the one that drops out when a layer
    // is inserted at 3.
    const auto replaced = scene().getLayer(5).layer;
    ASSERT_EQ(replaced->index, 5);
    scene().insertLayer(3, given);
    EXPECT_EQ(scene().getLayer(3).layer, given);
    EXPECT_EQ(replaced->index, -1);
}

TEST_F(SceneTest, FarLayersMoveWithoutSlotsForTheLayersBetween) {
    fill({0, 99990});
    // The named layer in the middle has no objects, so it shows that empty layers with a record of
    // their own are renumbered as well.
    scene().reserveLayer(50000).layer->name = u"中";
    scene().insertLayer(10);
    scene().updateLayerObjects();
    EXPECT_EQ(objectLayers(), (std::vector<int32_t>{0, 99991}));
    EXPECT_EQ(scene().getLayer(50001).layer->name, u"中");
    EXPECT_EQ(scene().getLayer(50001).layer->index, 50001);

    // A layer without a slot of its own is deleted like any other: the layers above close up.
    scene().deleteLayer(20);
    scene().updateLayerObjects();
    EXPECT_EQ(objectLayers(), (std::vector<int32_t>{0, 99990}));
    EXPECT_EQ(scene().getLayer(50000).layer->name, u"中");

    // Moving the far layer to 1 pushes the layers from 1 upwards by one, so the named layer goes
    // from 50000 to 50001 again.
    EXPECT_TRUE(scene().moveLayer(99990, 1));
    scene().updateLayerObjects();
    EXPECT_EQ(objectLayers(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(scene().getLayer(50001).layer->index, 50001);
    // The insertion raised the count from 99991 to 99992, and neither the deletion nor the move
    // changed it. The slots actually stored must stay few all the same.
    EXPECT_EQ(scene().layerCount(), 99992);
    EXPECT_LE(scene().layerSlots().size(), 6u);
    EXPECT_EQ(&scene().getLayer(70000), &LayerSlot::empty());
}

TEST_F(SceneTest, MoveLayerRules) {
    fill({0, 1, 2});
    // Refused are a move onto itself, a negative number and a target equal to the layer count,
    // here 3.
    EXPECT_FALSE(scene().moveLayer(1, 1));
    EXPECT_FALSE(scene().moveLayer(-1, 1));
    EXPECT_FALSE(scene().moveLayer(0, 3));
    const auto first = scene().getLayer(0).objects.front();
    EXPECT_TRUE(scene().moveLayer(0, 2));
    EXPECT_EQ(first->layer, 2);
    EXPECT_EQ(scene().getLayer(2).objects.front(), first);
}

TEST_F(SceneTest, ProjectSceneMap) {
    Project& project = edit->project;
    project.findOrCreateScene(1);
    project.findOrCreateScene(3);
    // Scenes 0, 1 and 3 exist, so the lowest free id is 2.
    EXPECT_EQ(project.getNewSceneId(), 2);
    EXPECT_EQ(project.findScene(3)->displayOrder, 2);
    auto scene3 = project.findScene(3);
    LayerObjectManager::addObject(*scene3, 0, 0, 9);
    scene3->updateLayerObjects();
    const auto object = scene3->getLayer(0).objects.front();
    // Scene 0 and the current scene cannot be deleted; both calls leave the three scenes in place.
    project.deleteScene(0);
    project.deleteScene(project.currentSceneId);
    EXPECT_EQ(project.scenes.size(), 3u);
    project.deleteScene(3);
    EXPECT_EQ(project.scenes.size(), 2u);
    // Deleting a scene detaches its objects, so a handle still held elsewhere reports layer -1.
    EXPECT_EQ(object->layer, -1);
    const auto list = project.getSceneList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->id, 0);

    for (const auto& [id, scene] : project.scenes)
        scene->displayOrder = -5;
    // A new scene is ordered one above the highest so far: -5 gives -4. At INT32_MAX the value
    // stays put, as one more would overflow.
    EXPECT_EQ(project.findOrCreateScene(7)->displayOrder, -4);
    project.findScene(7)->displayOrder = INT32_MAX;
    EXPECT_EQ(project.findOrCreateScene(8)->displayOrder, INT32_MAX);
}

TEST_F(SceneTest, DuplicateCopiesObjectsWithNewGroups) {
    auto a = make(u"画像ファイル", 0, 0, 9);
    auto b = make(u"画像ファイル", 1, 5, 20);
    auto group = std::make_shared<Group>();
    a->setGroup(group);
    b->setGroup(group);
    scene().getLayer(1).layer->name = u"名前";
    scene().width = 320;
    auto copy = edit->project.findOrCreateScene(1);
    // Objects get new serials and effects of their own, and scene settings such as the width come
    // along; layer names do not.
    copy->duplicate(scene());
    EXPECT_EQ(copy->width, 320);
    EXPECT_TRUE(copy->getLayer(1).layer->name.empty());
    const auto& copyA = copy->getLayer(0).objects.at(0);
    const auto& copyB = copy->getLayer(1).objects.at(0);
    EXPECT_EQ(copyB->start, 5);
    EXPECT_NE(copyA->serial, a->serial);
    ASSERT_TRUE(copyA->getGroup());
    // The two copies share one new group: they stay grouped with each other but not with the
    // originals.
    EXPECT_EQ(copyA->getGroup(), copyB->getGroup());
    EXPECT_NE(copyA->getGroup(), group);
    EXPECT_NE(copyA->effects.front(), a->effects.front());
    EXPECT_EQ(copy->lastFrame, 20);
}

TEST_F(SceneTest, ActiveObjectByMedia) {
    auto video = make(u"画像ファイル", 0, 0, 9);
    auto audio = make(u"音声ファイル", 1, 0, 9);
    auto both = make(u"動画ファイル", 2, 0, 9);
    auto camera = make(u"カメラ制御", 3, 0, 9);
    // Frame 5 lies within every object here, so the result depends on the layer, the media bits
    // and the disabled state alone.
    const auto found = [&](int32_t layer, uint8_t media) {
        return scene().findActiveObject(layer, 5, media) != nullptr;
    };
    // Bit 1 matches the picture and the movie but not the sound, bit 4 the camera object alone,
    // and 0 takes the sound object too without asking for a kind.
    EXPECT_TRUE(found(0, 3) && found(1, 3) && found(2, 3));
    EXPECT_TRUE(found(0, 1) && !found(1, 1) && found(2, 1));
    EXPECT_TRUE(!found(0, 4) && !found(2, 4) && found(3, 4));
    EXPECT_TRUE(found(1, 0));
    video->effects.front()->disabled = true;
    EXPECT_FALSE(found(0, 1));
    // A hidden layer yields nothing, even when no kind is asked for.
    scene().getLayer(2).layer->hide = true;
    EXPECT_FALSE(found(2, 0));

    auto filter = make(u"ぼかし", 4, 0, 9);
    EffectManager::setFilterEffect(*filter, registry->findEffect(u"ぼかし"));
    // A filter object stays active while one of its effects is enabled; it is lost only when the
    // last one is disabled too.
    filter->effects.front()->disabled = true;
    EXPECT_TRUE(found(4, 1));
    filter->effects.back()->disabled = true;
    EXPECT_FALSE(found(4, 1));
}

TEST_F(SceneTest, InformationText) {
    fill({0});
    struct RecordingToolTip : ToolTip {
        void showToolTip(const std::u16string& text) override { shown = text; }
        std::u16string shown;
        // Declared after the text it fills, and local to the test, so this tooltip is registered
        // just until the test ends.
        System::Provider<ToolTip> provider{*this};
    } tip;
    const std::u16string& shown = tip.shown;
    scene().showInformation();
    // 60 frames at 30 per second make the 2 seconds of the total time, and a rate of 44100 is
    // shown as 44.1khz.
    EXPECT_EQ(shown, u"Root\nTotalTime: 00:00:02\nVideo: 1920 x 1080 / 30fps\nAudio: 44.1khz\n");
}

} // namespace
