// A filter plug-in whose processing the tests give through the exported filterState and its item
// records exported as filterItems. Built with the flag FLAG; its records are const (read-only memory)
// with CONST_TABLE, it declares an unknown item type with BAD_ITEM and lacks its getter with NO_GETTER.
#include "TestFilterState.h"
#include "TestPluginSupport.h"
#include "plugin/PluginInterface.h"

#include <thread>

#if CONST_TABLE
#define RECORD_CONST const
#else
#define RECORD_CONST
#endif
#ifndef FLAG
#define FLAG 3
#endif

extern "C" {
TestFilter::State filterState;
}

namespace {

// Counts the calls inside at once; the wait gives another thread the time to come in too.
struct Inside {
    Inside() {
        ++filterState.entries;
        const int32_t now = ++filterState.inside;
        int32_t most = filterState.mostInside.load();
        while (now > most && !filterState.mostInside.compare_exchange_weak(most, now)) {
        }
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
    }
    ~Inside() { --filterState.inside; }
};

void misbehave() {
    TestPlugin::behave(true, filterState.action);
}

bool procVideo(FILTER_PROC_VIDEO* video) {
    Inside inside;
    misbehave();
    return filterState.video ? filterState.video(video) : true;
}

bool procAudio(FILTER_PROC_AUDIO* audio) {
    Inside inside;
    misbehave();
    return filterState.audio ? filterState.audio(audio) : true;
}

const FILTER_ITEM_SELECT_ITEM choices[] = {{u"One", 1}, {u"Five", 5}, {nullptr, 0}};

RECORD_CONST FILTER_ITEM_TRACK track = {u"track", u"Track", 0.1, -10.0, 10.0, 0.01};
RECORD_CONST FILTER_ITEM_CHECK check = {u"check", u"Check", true};
RECORD_CONST FILTER_ITEM_COLOR color = {u"color", u"Color", 0x102030};
RECORD_CONST FILTER_ITEM_SELECT selectRecord = {u"select", u"Select", 5, choices};
RECORD_CONST FILTER_ITEM_FILE file = {u"file", u"File", u"/start.png", u"Image (*.png)\0*.png\0"};
#if BAD_ITEM
RECORD_CONST FILTER_ITEM_CHECK bogus = {u"bogus", u"Bogus", false};
void* items[] = {const_cast<FILTER_ITEM_CHECK*>(&bogus), nullptr};
#else
void* items[] = {const_cast<FILTER_ITEM_TRACK*>(&track), const_cast<FILTER_ITEM_CHECK*>(&check),
                 const_cast<FILTER_ITEM_COLOR*>(&color), const_cast<FILTER_ITEM_SELECT*>(&selectRecord),
                 const_cast<FILTER_ITEM_FILE*>(&file),   nullptr};
#endif

[[maybe_unused]] FILTER_PLUGIN_TABLE table = {
    FLAG, u"" NAME " filter", nullptr, u"" NAME " filter information", items, procVideo, procAudio};

} // namespace

extern "C" {
// The records, for the tests to read what the host wrote.
FILTER_ITEM_TRACK* filterTrack = const_cast<FILTER_ITEM_TRACK*>(&track);
FILTER_ITEM_CHECK* filterCheck = const_cast<FILTER_ITEM_CHECK*>(&check);
FILTER_ITEM_COLOR* filterColor = const_cast<FILTER_ITEM_COLOR*>(&color);
FILTER_ITEM_SELECT* filterSelect = const_cast<FILTER_ITEM_SELECT*>(&selectRecord);
FILTER_ITEM_FILE* filterFile = const_cast<FILTER_ITEM_FILE*>(&file);
}

#if !NO_GETTER
extern "C" FILTER_PLUGIN_TABLE* GetFilterPluginTable() {
    return &table;
}
#endif
