/*
 * Sets up a timeline scene for tests that run edit commands and records what those commands do
 * outside it. CommandFixture has the base fixture build its effects as MediaEffect, which writes
 * down the events it gets, and puts a ScriptedUser in place of dialogs, pointer, keys and view
 * switches. A test queues answers, runs a command and then compares describe(), text(), the events
 * and the INFO lines. Events, media properties and log lines are static and shared by all tests in
 * the process, so SetUp() resets them.
 */
#pragma once

#include "ProjectText.h"
#include "TimelineFixture.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "timeline/EditCommand.h"
#include "timeline/EditTargets.h"

#include <deque>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

// A media effect whose audio properties the test sets and which writes down the events it gets.
class MediaEffect : public TimelineEffect {
public:
    using TimelineEffect::TimelineEffect;

    // Hands on only the name, type word and usage. Values of the items are not copied by this
    // method.
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<MediaEffect>(name(), typeWord(), usage());
    }
    // Kind 0 asks whether there is audio; any other kind gets the track count.
    int32_t getProperty(int32_t kind) const override { return kind == 0 ? hasAudio : tracks; }
    // Turns the event into one line, "kind layer:start-end", with " of start-end" added when a
    // split object is given, then the track or the path for the two kinds that have one. The
    // record must have an object, as it is dereferenced unchecked.
    bool handleEvent(Effect::EffectEventRecord& record) override {
        std::ostringstream line;
        const Edit::Object& object = *record.object;
        line << record.kind << " " << object.layer << ":" << object.start << "-" << object.end;
        if (record.splitObject)
            line << " of " << record.splitObject->start << "-" << record.splitObject->end;
        if (record.kind == Effect::EffectEventRecord::kAudioSeparated)
            line << " track " << record.audioTrack;
        if (record.kind == Effect::EffectEventRecord::kFileSet)
            line << " " << System::toUtf8String(record.path);
        events().push_back(line.str());
        return true;
    }

    // One list for all effects, so it shows the order of events across objects.
    static std::vector<std::string>& events() {
        static std::vector<std::string> list;
        return list;
    }
    inline static int32_t hasAudio = 1;
    inline static int32_t tracks = 1;

    Effect::EffectItemNumber y{itemList(), u"Y", 0.0, -10000.0, 10000.0, 0.001};
    Effect::EffectItemNumber z{itemList(), u"Z", 0.0, -10000.0, 10000.0, 0.001};
    // Gets the addresses of this effect's own three items and is declared after y and z, so these
    // enter the item list first.
    Effect::EffectItemNumberGroup xyz{itemList(), u"XYZ", {&x, &y, &z}};
};

// The cast is unchecked. It holds because CommandFixture makes its effects as MediaEffect; at()
// throws for an index out of range.
inline MediaEffect& mediaOf(const Edit::Object& object, size_t index) {
    return static_cast<MediaEffect&>(*object.effects.at(index));
}

// The dialogs, pointer and key answers of a command, given in advance.
class ScriptedUser : public Edit::CommandDialogs,
                     public Edit::TimelinePointer,
                     public Edit::KeyState,
                     public Edit::ViewSwitches {
public:
    // Notes the title and the proposed length before answering, so a cancelled question is
    // recorded too.
    std::optional<int32_t> askFrameLength(const std::u16string& title, int32_t frames) override {
        asked.push_back(System::toUtf8String(title) + " " + std::to_string(frames));
        return next(lengths);
    }
    std::optional<double> askNumber(const std::u16string& title, const std::u16string& row,
                                    double value) override {
        asked.push_back(System::toUtf8String(title) + " " + System::toUtf8String(row) + " " +
                        System::toUtf8String(System::toShortDecimalString(value)));
        return next(numbers);
    }
    std::optional<Edit::ObjectAreaPointer> objectAreaPointer() override { return pointer; }
    bool controlHeld() override { return control; }
    // at() throws for a switch that is not in the map, so a new switch needs a starting value
    // below.
    bool viewSwitch(Switch which) const override { return switches.at(which); }
    void setViewSwitch(Switch which, bool value) override { switches[which] = value; }

    // An empty optional in the queue cancels one question while later ones are still answered. An
    // empty queue cancels them all.
    std::deque<std::optional<int32_t>> lengths;
    std::deque<std::optional<double>> numbers;
    std::vector<std::string> asked;
    std::optional<Edit::ObjectAreaPointer> pointer;
    bool control = false;
    std::map<Switch, bool> switches{{Switch::GridXY, false},
                                    {Switch::CameraGrid, true},
                                    {Switch::CameraFreeView, false},
                                    {Switch::VisibleClippingObject, true}};

private:
    // Takes the front answer and removes it, so each is given once, in the order queued.
    template <typename Value> static std::optional<Value> next(std::deque<std::optional<Value>>& answers) {
        if (answers.empty())
            return std::nullopt;
        const std::optional<Value> answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // One provider per interface, all leading to this object while it lives. They come after the
    // answers, so those exist first.
    System::Provider<Edit::CommandDialogs> dialogs_{*this};
    System::Provider<Edit::TimelinePointer> pointer_{*this};
    System::Provider<Edit::KeyState> keys_{*this};
    System::Provider<Edit::ViewSwitches> switches_{*this};
};

// The timeline fixture with media effects, a scripted user and the INFO lines written.
class CommandFixture : public TimelineFixture {
protected:
    CommandFixture()
        : TimelineFixture([](const EffectRow& row) {
              return std::make_shared<MediaEffect>(row.name, row.type, row.usage);
          }) {}

    void SetUp() override {
        TimelineFixture::SetUp();
        infoLines().clear();
        MediaEffect::events().clear();
        MediaEffect::hasAudio = 1;
        MediaEffect::tracks = 1;
        // Set after the base SetUp(), so lines written while the scene is built do not reach the
        // list.
        System::Log::setOutput(&keepInfo);
        user = std::make_unique<ScriptedUser>();
    }
    void TearDown() override {
        // Undoes SetUp() in reverse: the user and the log hook go before the base fixture is taken
        // down.
        user.reset();
        System::Log::setOutput(nullptr);
        TimelineFixture::TearDown();
    }

    // Static because the log takes a plain function, which has no fixture to store lines in.
    static std::vector<std::string>& infoLines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void keepInfo(const System::Log::Type& type, const char* place, const char* message) {
        // Compares addresses, as the log types are told apart by identity. Lines of other types
        // are dropped.
        if (&type == &System::Log::Type::Info)
            infoLines().push_back(std::string(place) + " " + message);
    }

    // The saved project without the focus mark and the cursor, which no undo step restores.
    std::string text() { return projectWithoutCursor(*edit, folder); }

    // Every object as "layer:start-end", "@frame" per section point, "gN" for its group (numbered as met),
    // "*" for the focus object.
    std::string describe() {
        // For example "1:0-59 1:60-109@80*" is two objects on layer 1, the second with a point at
        // frame 80 and the focus.
        std::ostringstream out;
        std::map<const Edit::Group*, int> groups;
        for (const auto& [index, slot] : scene().layerSlots()) {
            for (const Edit::ObjectHandle& object : slot->objects) {
                // tellp() is 0 until something is written, so the separating space is left out
                // before the first object.
                out << (out.tellp() > 0 ? " " : "") << object->layer << ":" << object->start << "-"
                    << object->end;
                for (int32_t k = 1; k <= object->sectionPointCount(); ++k)
                    out << "@" << object->point(k);
                // The new number is worked out before the insertion, so the first group gets 1.
                // For a group already met, try_emplace() keeps the old number.
                if (const auto& group = object->getGroup())
                    out << "g" << groups.try_emplace(group.get(), int(groups.size()) + 1).first->second;
                if (object == scene().focusObject)
                    out << "*";
            }
        }
        return out.str();
    }

    void select(const std::vector<Edit::ObjectHandle>& objects) {
        // The selection becomes exactly the given objects; an empty list just clears it.
        scene().clearSelection();
        for (const Edit::ObjectHandle& object : objects)
            scene().selectObject(object);
    }

    // Exists only between SetUp() and TearDown(), so it must not be used in a test's constructor.
    std::unique_ptr<ScriptedUser> user;
};

} // namespace TestSupport
