/*
 * Runs selecting calls and clicks on EditService from a table and compares one line of text that
 * sums up the selection, the summary fields of the scene, the listener calls and the mouse hold.
 * Each row starts from a cleared selection and a reset mouse, prepares its state, sets the
 * listener counter to zero and then acts. ScriptedMouse answers the service's questions about Ctrl
 * and the press and records which control took the hold. The expected texts thus also show when
 * the service leaves an existing hold alone.
 */
#include "TimelineFixture.h"
#include "core/Provider.h"
#include "timeline/EditTargets.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace Edit;

namespace {

// The window shell's Ctrl key and mouse hold, set per case.
class ScriptedMouse : public KeyState, public MouseHold {
public:
    bool controlHeld() override { return ctrl; }
    // Empty while no control waits for anything; the service sees here what the last setKeyHold
    // stored.
    std::optional<int32_t> keyHoldCode() override { return code; }
    // Overwrites without looking at the present holder, so it is up to the caller to respect a
    // hold that another control has.
    void setKeyHold(const void* control, int32_t newCode) override {
        holder = control;
        code = newCode;
    }
    bool pressHeld() override { return press; }
    // Sets the fields directly and not through setKeyHold, so a row starts with neither keys nor a
    // holder.
    void reset() {
        ctrl = press = false;
        holder = nullptr;
        code.reset();
    }

    bool ctrl = false;
    bool press = false;
    // Kept for its address, which tells the controls apart; it is not read through.
    const void* holder = nullptr;
    std::optional<int32_t> code;

private:
    // One object answers for both interfaces. The registrations come after the state, so that
    // state exists while they last.
    System::Provider<KeyState> keys_{*this};
    System::Provider<MouseHold> hold_{*this};
};

// a and b are grouped on layers 0 and 1, c is a control object on layer 2, d sits on locked layer 3.
class SelectionTest : public TestSupport::TimelineFixture {
public:
    using TimelineFixture::edit;
    using TimelineFixture::scene;

protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        // Reserves layers up to 3 and locks the top one before d is placed on it.
        scene().reserveLayer(3).layer->lock = true;
        objects = {{"a", make(u"画像ファイル", 0, 0, 9)},
                   {"b", make(u"画像ファイル", 1, 0, 9)},
                   {"c", make(u"画像ファイル", 2, 0, 9)},
                   {"d", make(u"画像ファイル", 3, 0, 9)}};
        // One group object shared by a and b makes them members of the same group.
        const auto group = std::make_shared<Group>();
        objects["a"]->setGroup(group);
        objects["b"]->setGroup(group);
        objects["c"]->isControl = true;
        // Added after the objects are made; the rows reset the counter again before they act.
        events->selectionListeners.add(this, [this] { ++heard; });
    }

    // Selected names in name order, the met object, the summary flags, what the listeners heard and who
    // holds the mouse for what.
    std::string summary() const {
        const Scene& s = *edit->currentScene();
        std::vector<std::string> names;
        std::string met = "-";
        for (const auto& [name, object] : objects) {
            // Exactly one entry counts as listed, so an object entered twice fails the comparison
            // with its own selected flag.
            const bool listed = std::count(s.selection.begin(), s.selection.end(), object) == 1;
            EXPECT_EQ(object->selected, listed) << name;
            if (listed)
                names.push_back(name);
            if (s.selectionMet == object.get())
                met = name;
        }
        // Catches entries in the selection that are none of the four named objects.
        EXPECT_EQ(names.size(), s.selection.size());
        std::ostringstream out;
        for (const std::string& name : names)
            out << name << " ";
        // The flag prints as 0 or 1. Decimal numbers are finished before std::hex changes the
        // stream, so the hold code alone is hexadecimal: 11 for kControlKey and 10000 for
        // kPressEnd.
        out << "met " << met << " control " << s.selectionHasControl << " last " << s.selectionLastLayer
            << " heard " << heard << " hold ";
        if (!mouse.code)
            out << "none";
        else
            out << (mouse.holder == &pane ? "pane" : "other") << ":" << std::hex << *mouse.code;
        return out.str();
    }

public:
    // Public, as are edit and scene above, because the row lambdas go through a SelectionTest
    // reference, where protected access from the derived test class does not reach.
    std::map<std::string, ObjectHandle> objects;
    ScriptedMouse mouse;
    int heard = 0;
    // The values do not matter: pane and other are separate members, so their addresses differ and
    // can stand for two controls.
    const int pane = 0; // the control that selects or clicks
    const int other = 0;
};

TEST_F(SelectionTest, ClicksAndSelectingCallsKeepTheSelectionAndTheMouseHold) {
    struct Row {
        const char* name;
        std::function<void(SelectionTest&)> before; // selection and key state, listeners not counted
        std::function<void(SelectionTest&)> act;
        std::string expected;
    };
    // Captures by value, since the lambda outlives the name and the group flag passed in here.
    const auto add = [](const char* name, bool withGroup) {
        return [=](SelectionTest& t) { t.edit->addSelectObject(&t.pane, t.objects[name], withGroup); };
    };
    // Goes to the scene directly, which neither takes the mouse hold nor needs the service, so a
    // row's hold comes from its action.
    const auto preselect = [](const char* name) {
        return [=](SelectionTest& t) { t.scene().selectObject(t.objects[name]); };
    };
    const auto click = [](SelectionTest& t) { t.edit->clickObject(&t.pane); };
    const auto none = [](SelectionTest&) {};
    // Adding takes the hold for Ctrl if nobody has one, even when the locked layer lets nothing
    // in. An object selected already stops the call early: with a selected, adding a with its
    // group does not bring in b. With b selected, adding a does, and b is marked as met.
    const std::vector<Row> rows = {
        {"a control object joins and the pane waits for Ctrl", none, add("c", false),
         "c met - control 1 last 2 heard 1 hold pane:11"},
        {"an object selected already changes nothing", preselect("c"), add("c", false),
         "c met - control 1 last 2 heard 0 hold none"},
        {"an added object leaves another control's hold alone",
         [](SelectionTest& t) { t.mouse.setKeyHold(&t.other, MouseHold::kPressEnd); }, add("a", false),
         "a met - control 0 last 0 heard 1 hold other:10000"},
        {"the group joins with its member", none, add("a", true),
         "a b met - control 0 last 1 heard 1 hold pane:11"},
        {"a member selected already is met, the rest joins", preselect("b"), add("a", true),
         "a b met b control 0 last 1 heard 1 hold pane:11"},
        {"a selected group member is not taken again", preselect("a"), add("a", true),
         "a met - control 0 last 0 heard 1 hold none"},
        {"a locked layer adds nothing but is still told", none, add("d", false),
         "met - control 0 last 0 heard 1 hold pane:11"},
        {"selecting a selected object again marks it met", preselect("a"),
         [](SelectionTest& t) { EXPECT_FALSE(t.scene().selectObject(t.objects["a"])); },
         "a met a control 0 last 0 heard 0 hold none"},
        {"a plain click clears the list and its summary",
         [](SelectionTest& t) {
             t.scene().selectObject(t.objects["c"]);
             // The second call makes c the met object, so the row also proves that a click clears
             // the met mark along with the control flag and the last layer.
             t.scene().selectObject(t.objects["c"]);
         },
         click, "met - control 0 last 0 heard 1 hold none"},
        {"a click on an empty selection is silent", none, click, "met - control 0 last 0 heard 0 hold none"},
        {"a click with Ctrl keeps the selection until Ctrl is released",
         [](SelectionTest& t) {
             // A click keeps the selection when Ctrl is held and the hold is free or already waits
             // for Ctrl. If it is free, the pane takes it; otherwise the other control stays the
             // holder.
             t.scene().selectObject(t.objects["a"]);
             t.mouse.ctrl = true;
         },
         click, "a met - control 0 last 0 heard 0 hold pane:11"},
        {"a click with Ctrl while a control waits for Ctrl",
         [](SelectionTest& t) {
             t.scene().selectObject(t.objects["a"]);
             t.mouse.ctrl = true;
             t.mouse.setKeyHold(&t.other, MouseHold::kControlKey);
         },
         click, "a met - control 0 last 0 heard 0 hold other:11"},
        {"Ctrl does not keep it while a control waits for a press to end",
         [](SelectionTest& t) {
             t.scene().selectObject(t.objects["a"]);
             t.mouse.ctrl = true;
             // The hold waits for a press to end, not for Ctrl, so the held key does not count and
             // the click clears.
             t.mouse.setKeyHold(&t.other, MouseHold::kPressEnd);
         },
         click, "met - control 0 last 0 heard 1 hold other:10000"},
        {"a held press keeps the selection until it ends",
         [](SelectionTest& t) {
             t.scene().selectObject(t.objects["a"]);
             // The press follows the same pattern as Ctrl: with a free hold the selection stays
             // and the pane waits for the press to end, code 10000.
             t.mouse.press = true;
         },
         click, "a met - control 0 last 0 heard 0 hold pane:10000"},
        {"a held press while a control waits for Ctrl clears",
         [](SelectionTest& t) {
             t.scene().selectObject(t.objects["a"]);
             t.mouse.press = true;
             // The kinds differ again, so the selection is cleared and the other control keeps its
             // hold.
             t.mouse.setKeyHold(&t.other, MouseHold::kControlKey);
         },
         click, "met - control 0 last 0 heard 1 hold other:11"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scene().clearSelection();
        mouse.reset();
        row.before(*this);
        // Reset after the preparation, so neither the clearing nor the preselection counts as
        // heard.
        heard = 0;
        row.act(*this);
        EXPECT_EQ(summary(), row.expected);
    }
}

} // namespace
