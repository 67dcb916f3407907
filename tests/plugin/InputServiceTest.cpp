// The input service: reader order and priorities, extension settings and maps, the filter texts, the
// track prefix, the errors of an open and the bound of the open-file cache.

#include "core/ErrorDialogs.h"
#include "core/IniFile.h"
#include "core/Provider.h"
#include "plugin/InputPluginService.h"
#include "support/ThrownText.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Plugin::InputFile;
using Plugin::InputPlugin;
using Plugin::InputPluginService;
using Plugin::MediaInfo;
using testing::ElementsAre;
using testing::HasSubstr;

// Gives only the media facts, at 30 frames a second. It overrides neither read, so readVideo and
// readAudio are those of InputFile, which the last test relies on.
class FakeFile : public InputFile {
public:
    FakeFile(uint32_t flags, int32_t frames) {
        info_.flags = flags;
        info_.frameCount = frames;
        info_.videoRate = 30;
        info_.videoScale = 1;
        info_.sampleRate = 48000;
    }
};

// A reader whose answer the test sets; it records every open it is asked for.
class FakeReader : public InputPlugin {
public:
    FakeReader(std::u16string name, std::u16string filter, uint32_t flags)
        : InputPlugin(std::move(name), std::move(filter), u"", flags) {}

    // The open is recorded before the answer is asked for, so a refused or throwing open counts
    // too. With no answer set, the reader refuses the file by giving null.
    std::shared_ptr<InputFile> open(const std::u16string& path, int32_t track) override {
        opens.push_back({path, track});
        return answer ? answer(path) : nullptr;
    }

    std::function<std::shared_ptr<InputFile>(const std::u16string&)> answer;
    std::vector<std::pair<std::u16string, int32_t>> opens;
};

// Must be made before the service, whose constructor already reports failed registrations. The
// provider is the last member, so texts exists before the object is offered and is still there
// when the offer ends.
struct ShownErrors : System::ErrorDialogs {
    void showError(const std::u16string& text) override { texts.push_back(text); }
    void showException(const std::string&) override {}
    std::vector<std::u16string> texts;
    System::Provider<System::ErrorDialogs> provider{*this};
};

class InputServiceTest : public testing::Test {
protected:
    // Registers the readers in the order given, each made by the test beforehand.
    std::unique_ptr<InputPluginService> start(const std::vector<std::shared_ptr<FakeReader>>& readers) {
        // Each factory hands out the very reader the test holds, so a test can change a reader's
        // answer or read its opens after the service has started.
        std::vector<InputPluginService::BuiltinReader> builtins;
        for (const auto& reader : readers)
            builtins.push_back({"FakeReader", [reader] { return reader; }});
        return std::make_unique<InputPluginService>(settings, builtins);
    }

    std::shared_ptr<FakeReader> reader(const char16_t* name, std::u16string filter, uint32_t flags) {
        return std::make_shared<FakeReader>(name, std::move(filter), flags);
    }

    // A hundred frames, so the cache treats it as a movie; the stills in these tests have one
    // frame.
    static std::shared_ptr<InputFile> movie() {
        return std::make_shared<FakeFile>(MediaInfo::kHasVideo, 100);
    }

    // The service writes its values back here, and a test reads them after the service is gone.
    // Being a fixture member, it outlives the service each test makes.
    System::IniFile settings;
};

// The s suffix keeps the NULs inside the text. Built from a plain literal, the string would end at
// the first NUL and lose the pattern.
const std::u16string kAviFilter = u"AviFile (*.avi)\0*.avi\0"s;

TEST_F(InputServiceTest, ReadersAreTriedInPriorityOrderUntilOneOpens) {
    // Stored values must be loaded before start, because the readers take their priorities while
    // they are registered. The group is named after the reader.
    settings.loadMemory("[Input.first]\npriority=5\n");
    auto first = reader(u"first", kAviFilter, InputPlugin::kVideo);
    auto second = reader(u"second", kAviFilter, InputPlugin::kVideo);
    second->answer = [](const std::u16string&) { return movie(); };
    auto service = start({first, second});
    // Registration order gives the default priorities; the stored one wins.
    EXPECT_EQ(first->priority(), 5);
    EXPECT_EQ(second->priority(), 1);
    // Lower priorities come first in the map's list: second with its default 1 stands before first
    // with its stored 5.
    ASSERT_EQ(service->videoMap().at(u"avi").size(), 2u);
    EXPECT_EQ(service->videoMap().at(u"avi")[0], second);

    first->answer = [](const std::u16string&) { return movie(); };
    second->answer = nullptr;
    // The upper-case extension in the path still finds the lower-case key avi.
    const auto opened = service->openFile(u"/m/a.AVI", InputPluginService::kVideo);
    // second was asked first and gave nothing, so first was tried next.
    EXPECT_EQ(second->opens.size(), 1u);
    EXPECT_EQ(opened->readerName(), u"first");
}

TEST_F(InputServiceTest, PrioritiesAndExtensionsAreStoredInTheReadersGroups) {
    auto a = reader(u"A", kAviFilter, InputPlugin::kVideo);
    {
        // Z is registered first and gets the default 0, while a gets 1 until it is set to 7.
        auto service = start({reader(u"Z", kAviFilter, InputPlugin::kVideo), a});
        a->setPriority(7);
        a->setExtSetting(u"avi");
        EXPECT_EQ(a->extSetting(), u"") << "the default list is stored as empty";
        a->setExtSetting(u"avi,divx");
    }
    a.reset();
    // Read only after both the service and the reader have been released, so the values must have
    // reached the settings by then.
    EXPECT_EQ(settings.getValue("Input.A", "priority").text, "7");
    EXPECT_EQ(settings.getValue("Input.A", "ext").text, "avi,divx");
    // Nobody set this priority, so the default is stored as well.
    EXPECT_EQ(settings.getValue("Input.Z", "priority").text, "0");
}

TEST_F(InputServiceTest, ExtEntriesAreTrimmedAndLowerCasedForTheMaps) {
    // An empty setting falls back to the filter's own list, avi. In the second case the blanks are
    // cut, the capitals lowered and the empty entry between the two commas dropped, which leaves
    // three in the order written.
    const struct {
        const char* ext;
        std::vector<std::u16string> list;
    } cases[] = {
        {"", {u"avi"}},
        {" MOV , Avi,,mp4 ", {u"mov", u"avi", u"mp4"}},
        {"wav", {u"wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        System::IniFile own;
        own.loadMemory("[Input.R]\next=" + std::string(c.ext) + "\n");
        auto r = reader(u"R", kAviFilter, InputPlugin::kVideo);
        InputPluginService service(own, {{"FakeReader", [r] { return r; }}});
        EXPECT_EQ(r->getExtList(), c.list);
        // Even wav lands in the video map here: the reader's kVideo flag picks the map, not the
        // kind of extension.
        for (const std::u16string& extension : c.list)
            EXPECT_TRUE(service.videoMap().contains(extension));
    }
}

TEST_F(InputServiceTest, DefaultExtensionsComeFromTheFilterWithoutWildcards) {
    // The second pair of the filter is *.* and adds nothing, so only avi and mp4 remain,
    // lower-cased and in the filter's order.
    auto r = reader(u"R", u"Movies (*.AVI;*.mp4)\0*.AVI;*.mp4\0All (*.*)\0*.*\0"s, InputPlugin::kVideo);
    auto service = start({r});
    EXPECT_THAT(r->getExtList(), ElementsAre(u"avi", u"mp4"));
    EXPECT_EQ(r->defaultExtText(), u"avi,mp4");
}

TEST_F(InputServiceTest, MapsFollowTheFlagsAndTheFiltersListTheirExtensions) {
    auto image = reader(u"img", u"Bmp (*.bmp)\0*.bmp\0"s, InputPlugin::kVideo | InputPlugin::kImage);
    auto movie = reader(u"mov", u"Avi (*.avi)\0*.avi\0"s, InputPlugin::kVideo | InputPlugin::kAudio);
    auto sound = reader(u"snd", u"Wav (*.wav)\0*.wav\0"s, InputPlugin::kAudio);
    auto service = start({image, movie, sound});
    // The extensions are listed alphabetically: bmp was registered first, yet avi leads. The image
    // reader appears here because it also carries kVideo.
    EXPECT_EQ(service->filterText(Effect::MediaKind::Movie), u"VideoFile (*.avi;*.bmp)\0*.avi;*.bmp\0"s);
    EXPECT_EQ(service->filterText(Effect::MediaKind::Audio), u"AudioFile (*.avi;*.wav)\0*.avi;*.wav\0"s);
    EXPECT_EQ(service->filterText(Effect::MediaKind::Image), u"ImageFile (*.bmp)\0*.bmp\0"s);
    EXPECT_TRUE(service->isMediaExtension(u"wav"));
    EXPECT_TRUE(service->isMediaExtension(u"bmp"));
    EXPECT_FALSE(service->isMediaExtension(u"txt"));
    // The hook the effects read gives the same text, ended by two NULs.
    EXPECT_EQ(std::u16string(service->fileFilter(Effect::MediaKind::Image)), u"ImageFile (*.bmp)");
}

TEST_F(InputServiceTest, OpenErrorsNameTheFault) {
    auto image = reader(u"img", u"Bmp (*.bmp)\0*.bmp\0"s, InputPlugin::kVideo | InputPlugin::kImage);
    image->answer = [](const std::u16string& path) {
        return path.ends_with(u"good.bmp") ? std::make_shared<FakeFile>(MediaInfo::kHasVideo, 1) : nullptr;
    };
    auto sound = reader(u"snd", u"Wav (*.wav)\0*.wav\0"s, InputPlugin::kAudio);
    // This file opens but has neither the audio nor the video flag. It therefore passes the
    // extension check and fails only when its contents are looked at.
    sound->answer = [](const std::u16string&) { return std::make_shared<FakeFile>(0, 0); };
    auto service = start({image, sound});
    // A bmp asked for as audio fails by its extension, before a reader is tried, while bad.bmp has
    // a reader that refuses it. The last two paths begin like a track prefix but have no number
    // after the colon.
    const struct {
        std::u16string path;
        int32_t medium;
        const char* error;
    } cases[] = {
        {u"/a/good.bmp", InputPluginService::kAudio, "not supported file."},
        {u"/a/x.txt", InputPluginService::kVideo, "not supported file."},
        {u"/a/noextension", InputPluginService::kVideo, "not supported file."},
        {u"/a/bad.bmp", InputPluginService::kVideo, "can not open file."},
        {u"/a/s.wav", InputPluginService::kAudio, "file is no audio."},
        {u":", InputPluginService::kVideo, "invalid track index."},
        {u":c/a/good.bmp", InputPluginService::kVideo, "invalid track index."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_THAT(TestSupport::thrownText([&] { service->openFile(c.path, c.medium); }),
                    HasSubstr(c.error));
        // The same failures give null here instead of an exception.
        EXPECT_EQ(service->getInputFile(c.path, c.medium), nullptr);
    }
    // As audio this file was refused above; asking for any medium finds it as video.
    EXPECT_NE(service->getInputFileAny(u"/a/good.bmp"), nullptr);
    EXPECT_EQ(service->getInputFile(u"", InputPluginService::kVideo), nullptr);
}

TEST_F(InputServiceTest, ATrackPrefixOpensThatTrackOfTheFile) {
    auto r = reader(u"R", kAviFilter, InputPlugin::kVideo);
    r->answer = [](const std::u16string&) { return movie(); };
    auto service = start({r});
    // The prefix is a colon and the track number, put straight before the path. The path's own
    // slash ends the number.
    const std::u16string path = Plugin::InputService::MakeMultiTrackFileName(u"/m/a.avi", 3);
    EXPECT_EQ(path, u":3/m/a.avi");
    ASSERT_NE(service->getInputFile(path, InputPluginService::kVideo), nullptr);
    ASSERT_NE(service->getInputFile(u":0/m/a.avi", InputPluginService::kVideo), nullptr);
    // The reader receives the bare path and the track apart. Track 0 is opened on its own although
    // track 3 of the same file was asked for just before, so the two do not share one open.
    EXPECT_THAT(r->opens, ElementsAre(std::pair<std::u16string, int32_t>{u"/m/a.avi", 3},
                                      std::pair<std::u16string, int32_t>{u"/m/a.avi", 0}));
}

TEST_F(InputServiceTest, TheCacheKeepsFileHandleMaxMoviesAndNoStillImages) {
    settings.loadMemory("[Input]\nFileHandleMax=1\n");
    auto movies = reader(u"mov", kAviFilter, InputPlugin::kVideo);
    movies->answer = [](const std::u16string&) { return movie(); };
    auto stills = reader(u"img", u"Bmp (*.bmp)\0*.bmp\0"s, InputPlugin::kVideo);
    stills->answer = [](const std::u16string&) {
        // One frame is all that sets this file apart from a movie: both carry the video flag, and
        // the reader has no kImage flag.
        return std::make_shared<FakeFile>(MediaInfo::kHasVideo, 1);
    };
    auto service = start({movies, stills});

    // Holding a matters for the comparisons below: while the old file is alive, a new one cannot
    // have its address, so an unequal pointer proves a new open.
    const auto a = service->getInputFile(u"/a.avi", InputPluginService::kVideo);
    EXPECT_EQ(service->getInputFile(u"/a.avi", InputPluginService::kVideo), a);
    service->getInputFile(u"/b.avi", InputPluginService::kVideo);
    // Only the most recent movie stays: a is opened again.
    EXPECT_NE(service->getInputFile(u"/a.avi", InputPluginService::kVideo), a);
    // Opens of a, b and a again; the second request for a came from the cache.
    EXPECT_EQ(movies->opens.size(), 3u);

    service->getInputFile(u"/p.bmp", InputPluginService::kVideo);
    service->getInputFile(u"/p.bmp", InputPluginService::kVideo);
    // Two requests, two opens: the still was not kept.
    EXPECT_EQ(stills->opens.size(), 2u);

    const auto kept = service->getInputFile(u"/a.avi", InputPluginService::kVideo);
    service->closeAllFiles();
    EXPECT_NE(service->getInputFile(u"/a.avi", InputPluginService::kVideo), kept);
}

TEST_F(InputServiceTest, AFewerFileHandleCountClosesTheLeastRecentFilesAtOnce) {
    settings.loadMemory("[Input]\nFileHandleMax=3\n");
    auto movies = reader(u"mov", kAviFilter, InputPlugin::kVideo);
    movies->answer = [](const std::u16string&) { return movie(); };
    auto service = start({movies});
    const auto a = service->getInputFile(u"/a.avi", InputPluginService::kVideo);
    const auto b = service->getInputFile(u"/b.avi", InputPluginService::kVideo);
    const auto c = service->getInputFile(u"/c.avi", InputPluginService::kVideo);
    // Lowering the count from 3 to 2 closes one file now, without waiting for the next open.
    service->trimHandleCache(2);
    // b and c stay open; a, the least recent, was closed.
    EXPECT_EQ(service->getInputFile(u"/c.avi", InputPluginService::kVideo), c);
    EXPECT_EQ(service->getInputFile(u"/b.avi", InputPluginService::kVideo), b);
    // Asked for last, because opening a again fills a place and could push out b or c before they
    // are checked.
    EXPECT_NE(service->getInputFile(u"/a.avi", InputPluginService::kVideo), a);
    // The new count is the one stored.
    service.reset();
    EXPECT_EQ(settings.findSection("Input").findValue("FileHandleMax").text, "2");
}

TEST_F(InputServiceTest, AReaderThatRaisesEndsTheOpenAndAFailedRegistrationGoesOn) {
    ShownErrors shown;
    auto raising = reader(u"raise", kAviFilter, InputPlugin::kVideo);
    raising->answer = [](const std::u16string&) -> std::shared_ptr<InputFile> {
        throw std::runtime_error("broken reader");
    };
    auto later = reader(u"later", kAviFilter, InputPlugin::kVideo);
    later->answer = [](const std::u16string&) { return movie(); };
    // Built by hand because start only makes factories that succeed, and the first one here must
    // throw.
    std::vector<InputPluginService::BuiltinReader> builtins = {
        {"Plugin::Broken", []() -> std::shared_ptr<InputPlugin> { throw std::runtime_error("no memory"); }},
        {"FakeReader", [raising] { return raising; }},
        {"FakeReader", [later] { return later; }},
    };
    InputPluginService service(settings, builtins);
    // The text holds the registered name and the exception's message, with an empty line between
    // them.
    EXPECT_THAT(shown.texts, ElementsAre(u"failed to register input plugin. [Plugin::Broken]\n\nno memory"));
    EXPECT_EQ(service.readers().size(), 2u);
    EXPECT_EQ(later->priority(), 1) << "the failed registration takes no priority";
    // The reader's exception leaves openFile with its own text. Unlike a null answer, it does not
    // pass the file on to the next reader, as the empty list of opens below shows.
    EXPECT_EQ(TestSupport::thrownText([&] { service.openFile(u"/a.avi", InputPluginService::kVideo); }),
              "broken reader");
    EXPECT_TRUE(later->opens.empty());
}

TEST_F(InputServiceTest, ExternalReadersRegisterAfterTheBuiltInOnes) {
    // Must exist before start, since the service calls registerReaders while it is being made. The
    // provider member is what lets the service find it.
    struct External : Plugin::ExternalInputReaders {
        void registerReaders(InputPluginService& service) override {
            service.registerPlugin("FakeReader", [] {
                return std::make_shared<FakeReader>(u"ext", u"Mkv (*.mkv)\0*.mkv\0"s, InputPlugin::kVideo);
            });
        }
        System::Provider<Plugin::ExternalInputReaders> provider{*this};
    } external;
    auto builtin = reader(u"builtin", kAviFilter, InputPlugin::kVideo);
    auto service = start({builtin});
    ASSERT_EQ(service->readers().size(), 2u);
    EXPECT_EQ(service->readers()[1]->name(), u"ext");
    // Priorities go on counting from the built-in readers: builtin has 0, so this one gets 1.
    EXPECT_EQ(service->readers()[1]->priority(), 1);
    EXPECT_TRUE(service->videoMap().contains(u"mkv"));
}

TEST_F(InputServiceTest, TheProjectFormatComesFromTheFirstMediumThatOpens) {
    auto sound = reader(u"snd", u"Wav (*.wav)\0*.wav\0"s, InputPlugin::kAudio);
    // No frames and only the audio flag, so the format has to come from the sound. The rate of
    // 48000 checked below is the one FakeFile sets.
    sound->answer = [](const std::u16string&) { return std::make_shared<FakeFile>(MediaInfo::kHasAudio, 0); };
    auto service = start({sound});
    const auto format = service->mediaFormat(u"/s.wav");
    ASSERT_TRUE(format);
    EXPECT_FALSE(format->hasVideo);
    EXPECT_TRUE(format->hasAudio);
    EXPECT_EQ(format->audioRate, 48000);
    EXPECT_FALSE(service->mediaFormat(u"/s.txt"));
    Effect::MediaFileInfo info;
    EXPECT_TRUE(service->openMediaFile(u"/s.wav", info));
    EXPECT_EQ(info.flags, Effect::MediaFileInfo::kHasAudio);
}

TEST(InputFileTimes, TimeToFrameRoundsAndClamps) {
    FakeFile file(MediaInfo::kHasVideo, 100); // 30 frames a second
    // Time 1/60 s is exactly half a frame at 30 a second; the added 1e-9 puts it clearly above the
    // half, so it rounds to 1. Ten seconds would be frame 300 and is held at 99, the last of 100
    // frames, and a negative time gives 0.
    const std::pair<double, int32_t> cases[] = {
        {0.0, 0}, {1.0, 30}, {1.0 / 60 + 1e-9, 1}, {-5.0, 0}, {10.0, 99}};
    for (const auto& [seconds, frame] : cases)
        EXPECT_EQ(file.timeToFrame(seconds), frame) << seconds;
    EXPECT_THAT(TestSupport::thrownText([&] { file.readVideo(0); }), HasSubstr("not implement."));
    EXPECT_THAT(TestSupport::thrownText([&] { file.readAudio(0); }), HasSubstr("not implement."));
}

} // namespace
