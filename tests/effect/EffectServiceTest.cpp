/*
 * Checks the registry of effects and movements: registration and numbering, lookups, menu lists,
 * stored menu options, translated names and the choice of an input effect for a dropped file. Most
 * tests build an EffectService from registerSample, whose order and type values decide the
 * expected lists and numbers. Settings, effect.conf and language files are prepared before the
 * service that reads them is constructed, since reading happens during construction or an explicit
 * load. FakeMediaFiles supplies the media and shape interfaces for the dropped file tests.
 */
#include "effect/EffectService.h"

#include "RegistryFixture.h"
#include "core/TranslateService.h"
#include "effect/MovementBase.h"
#include "support/LogCapture.h"

#include <algorithm>

namespace {

using Effect::EffectService;
using TestSupport::FakeEffect;

constexpr const char16_t* kTextName = u"テキスト";
constexpr const char16_t* kFigureName = u"図形";
constexpr const char16_t* kModelName = u"モデルファイル";
constexpr const char16_t* kMovieName = u"動画ファイル";
constexpr const char16_t* kImageName = u"画像ファイル";
constexpr const char16_t* kAudioName = u"音声ファイル";
constexpr const char16_t* kFrameName = u"フレームバッファ";

// The FakeEffect part is complete before the body throws, but no object ever reaches the registry,
// so the error can show only the class and not the name 壊れた.
class ThrowingEffect : public FakeEffect {
public:
    ThrowingEffect() : FakeEffect(u"壊れた", 0x103, 1, u"") {
        throw std::runtime_error("broken constructor");
    }
};

// An output that brings its own input, like the particle output.
class OutputWithInput : public FakeEffect {
public:
    OutputWithInput() : FakeEffect(u"粒子", 0x102, 1, u"") {}
    const Effect::EffectDefine* getDefaultInputEffect() const override {
        // Looked up at the time of the call through the current service, so the figure effect may
        // be registered later than this one but must be there when this runs; findEffect throws on
        // an unknown name.
        return &EffectService::instance()->findEffect(kFigureName);
    }
};

std::shared_ptr<Effect::EffectBase> fake(const char16_t* name, uint16_t type, uint8_t usage,
                                         const char16_t* category = u"") {
    return std::make_shared<FakeEffect>(name, type, usage, category);
}

void registerFake(EffectService& service, const char16_t* name, uint16_t type, uint8_t usage,
                  const char16_t* category = u"") {
    // The lambda copies the pointers, not the text, so name and category must stay alive for as
    // long as the factory can run. The callers here pass string literals, which live for the whole
    // program.
    service.registerEffect("FakeEffect", [=] { return fake(name, type, usage, category); });
}

// A small table in the shape of the built-in one.
void registerSample(EffectService& service) {
    registerFake(service, kMovieName, 0x301, 3);
    registerFake(service, kImageName, 0x101, 1);
    registerFake(service, kAudioName, 0x201, 2);
    registerFake(service, kModelName, 0x101, 1);
    registerFake(service, kTextName, 0x101, 1);
    registerFake(service, kFigureName, 0x101, 1);
    registerFake(service, kFrameName, 0x101, 1);
    registerFake(service, u"標準描画", 0x102, 1);
    registerFake(service, u"音声再生", 0x202, 2);
    registerFake(service, u"映像再生", 0x302, 3);
    registerFake(service, u"基本出力", 0x102, 1);
    // This form takes the class itself and needs no separate class name or factory.
    service.registerEffect<OutputWithInput>();
    registerFake(service, u"カメラ制御", 0x104, 4, u"オブジェクト制御");
    registerFake(service, u"時間制御(オブジェクト)", 0x304, 5, u"オブジェクト制御");
    registerFake(service, u"ぼかし", 0x103, 1, u"ぼかし");
    registerFake(service, u"色調補正", 0x103, 1, u"色調整");
    registerFake(service, u"音量調整", 0x203, 2, u"音声効果");
    registerFake(service, u"並行光源(カメラ制御)", 0x403, 4, u"カメラ制御");
    registerFake(service, u"グラデーション", 0x103, 1, u"色調整");
}

std::vector<std::u16string> keys(const std::vector<Effect::EffectMenuDefine*>& list) {
    std::vector<std::u16string> out;
    for (const Effect::EffectMenuDefine* define : list) {
        out.emplace_back(define->getKey());
    }
    return out;
}

using EffectServiceTest = TestSupport::RegistryFixture;

TEST_F(EffectServiceTest, RegistersMovementsFirstAndNumbersEveryRegistration) {
    // Must exist before the service, because the constructor does the registering and its log
    // lines would otherwise be missed.
    TestSupport::LogCapture log;
    EffectService service(registerSample);
    const char16_t* movements[] = {u"移動無し",           u"再生範囲", u"直線移動",
                                   u"直線移動(時間制御)", u"補間移動", u"補間移動(時間制御)",
                                   u"ランダム移動",       u"瞬間移動", u"移動量指定"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(service.findMovementDefine(movements[i]).order, i) << i;
    }
    // The first sample effect follows the nine movements, which share one counter with the
    // effects.
    EXPECT_EQ(service.findEffect(kMovieName).order, 9);
    EXPECT_EQ(service.findEffect(u"グラデーション").order, 27);
    EXPECT_EQ(&service.defaultMovement(), &service.findMovement(u"移動無し"));
    EXPECT_EQ(&service.timeControlMovement(), &service.findMovement(u"直線移動(時間制御)"));
    EXPECT_EQ(&service.playRangeMovement(), &service.findMovement(u"再生範囲"));
    EXPECT_TRUE(service.initialised());
    const auto infos = log.of(System::Log::Type::Info);
    EXPECT_NE(std::find(infos.begin(), infos.end(),
                        "Effect::EffectService::registerEffect: register effect [ぼかし]"),
              infos.end());
    EXPECT_NE(std::find(infos.begin(), infos.end(),
                        "Effect::EffectService::registerMovement: register movement [瞬間移動]"),
              infos.end());
    EXPECT_TRUE(errors.empty());
}

TEST_F(EffectServiceTest, DuplicateKeepsTheFirstAndUsesANumber) {
    EffectService service;
    registerFake(service, u"ぼかし", 0x103, 1, u"ぼかし");
    const auto first = service.findEffect(u"ぼかし").prototype();
    // The refused effect has media 2 where the first has 1, so the media check below shows which
    // of the two was kept.
    EXPECT_FALSE(service.registerEffect("FakeEffect", [] { return fake(u"ぼかし", 0x203, 2); }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              u"Failed to register effect. [ぼかし]\n\nDuplicate effects with the same key exist.");
    EXPECT_EQ(service.findEffect(u"ぼかし").prototype(), first);
    EXPECT_EQ(service.findEffect(u"ぼかし").getMediaType(), 1);
    registerFake(service, u"次", 0x103, 1);
    // ぼかし took 9 and the refused duplicate used up 10, so the next effect gets 11.
    EXPECT_EQ(service.findEffect(u"次").order, 11);
}

TEST_F(EffectServiceTest, FailingConstructorShowsTheClassAndTakesNoNumber) {
    EffectService service;
    EXPECT_FALSE(service.registerEffect<ThrowingEffect>());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              u"Failed to register effect. [(anonymous namespace)::ThrowingEffect]\n\nbroken constructor");
    registerFake(service, u"次", 0x103, 1);
    // A constructor that throws uses no number, unlike a duplicate, so 9 is still free.
    EXPECT_EQ(service.findEffect(u"次").order, 9);
}

TEST_F(EffectServiceTest, DuplicateMovementIsRefused) {
    EffectService service;
    const auto first = service.findMovementDefine(u"直線移動").prototype();
    // Hands back the prototype that is already registered, so its key is certain to collide.
    EXPECT_FALSE(service.registerMovement("LinearMove", [&] { return first; }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              u"Failed to register movement. [直線移動]\n\nDuplicate movements with the same key exist.");
    EXPECT_EQ(service.findMovementDefine(u"直線移動").order, 2);
}

TEST_F(EffectServiceTest, LookUpsFailWithTheirMessages) {
    EffectService service(registerSample);
    // The inner handler checks the message and rethrows, so that EXPECT_THROW can still check the
    // type. If nothing were thrown, the message checks would be skipped but the outer check would
    // fail.
    EXPECT_THROW(
        {
            try {
                service.findEffect(u"無い");
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("not found effect."), std::string::npos);
                EXPECT_NE(std::string(e.what()).find("無い"), std::string::npos);
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(service.findMovement(u"無い"), std::runtime_error);
    // Creating an unknown effect gives an empty pointer, while finding one throws.
    EXPECT_FALSE(service.createEffect(u"無い"));
    const auto effect = service.createEffect(u"ぼかし");
    ASSERT_TRUE(effect);
    EXPECT_TRUE(service.findEffect(u"ぼかし").isDefineOf(*effect));
    // A created effect is an object of its own, so changing it leaves the prototype alone.
    EXPECT_NE(effect.get(), service.findEffect(u"ぼかし").prototype().get());
    EXPECT_EQ(&service.getDefaultEffect<FakeEffect>(u"ぼかし"),
              service.findEffect(u"ぼかし").prototype().get());
    // Asking for a class the prototype does not have throws instead of returning a wrongly typed
    // reference.
    EXPECT_THROW(service.getDefaultEffect<OutputWithInput>(u"ぼかし"), std::runtime_error);
}

TEST_F(EffectServiceTest, SameTextInOtherStorageIsNotTheDefinition) {
    EffectService service(registerSample);
    const std::u16string copy = u"ぼかし";
    FakeEffect other(copy.c_str(), 0x103, 1, u"");
    // isDefineOf compares the name pointers: equal text in a std::u16string has another address
    // and does not match.
    EXPECT_FALSE(service.findEffect(u"ぼかし").isDefineOf(other));
}

TEST_F(EffectServiceTest, OldNamesMapThroughEffectConf) {
    writeEffectConf("[OldScript]\nぼかし旧=ぼかし\n");
    Setting::SettingService settingService;
    EffectService service(registerSample);
    EXPECT_EQ(service.mapOldName(u"ぼかし旧"), u"ぼかし");
    // A name without an entry comes back unchanged. 他 is not a registered effect either, so the
    // lookup by old name below throws.
    EXPECT_EQ(service.mapOldName(u"他"), u"他");
    EXPECT_EQ(&service.findEffectByOldName(u"ぼかし旧"), &service.findEffect(u"ぼかし"));
    EXPECT_THROW(service.findEffectByOldName(u"他"), std::runtime_error);
}

TEST_F(EffectServiceTest, OutputEffectFollowsTheInputMedia) {
    EffectService service(registerSample);
    EXPECT_EQ(service.getOutputEffect(service.findEffect(kMovieName)).getKey(), std::u16string(u"映像再生"));
    EXPECT_EQ(service.getOutputEffect(service.findEffect(kImageName)).getKey(), std::u16string(u"標準描画"));
    // The frame buffer is registered with the same type and usage as the image, yet gets another
    // output. Only its name sets it apart, so the media alone does not decide.
    EXPECT_EQ(service.getOutputEffect(service.findEffect(kFrameName)).getKey(), std::u16string(u"基本出力"));
    EXPECT_EQ(service.getOutputEffect(service.findEffect(kAudioName)).getKey(), std::u16string(u"音声再生"));
    // Media 4 has no matching output, and this throws instead of falling back to one.
    EXPECT_THROW(service.getOutputEffect(service.findEffect(u"並行光源(カメラ制御)")), std::runtime_error);
}

TEST_F(EffectServiceTest, MenuListsFilterByKindMediaAndUsage) {
    EffectService service(registerSample);
    using List = std::vector<std::u16string>;
    // The media argument works as a bit mask: 3 lets through media 1 and 2, but not the light with
    // media 4. A 0, as in the calls further down, applies no media filter.
    EXPECT_EQ(keys(service.getEffectMenuList(3, 3, 0)),
              (List{u"ぼかし", u"色調補正", u"音量調整", u"グラデーション"}));
    EXPECT_EQ(keys(service.getEffectMenuList(3, 1, 0)), (List{u"ぼかし", u"色調補正", u"グラデーション"}));
    EXPECT_EQ(keys(service.getEffectMenuList(3, 4, 0)), (List{u"並行光源(カメラ制御)"}));
    // 200 collects what can start an object: the inputs, the kind 4 controls, and the one output
    // that brings its own input. The four plain outputs stay out.
    EXPECT_EQ(keys(service.getEffectMenuList(200, 0, 0)),
              (List{kMovieName, kImageName, kAudioName, kModelName, kTextName, kFigureName, kFrameName,
                    u"粒子", u"カメラ制御", u"時間制御(オブジェクト)"}));
    // 201 takes kind 3 whatever its media, so the light with media 4 appears beside the others.
    EXPECT_EQ(keys(service.getEffectMenuList(201, 0, 0)),
              (List{u"ぼかし", u"色調補正", u"音量調整", u"並行光源(カメラ制御)", u"グラデーション"}));
    // Usage 1 leaves out the camera (4) and time control (5), whose media bytes would pass.
    const List byUsage = keys(service.getEffectMenuList(0, 0, 1));
    EXPECT_EQ(std::count(byUsage.begin(), byUsage.end(), u"カメラ制御"), 0);
    EXPECT_EQ(std::count(byUsage.begin(), byUsage.end(), u"時間制御(オブジェクト)"), 0);
    EXPECT_EQ(std::count(byUsage.begin(), byUsage.end(), kMovieName), 1);
}

TEST_F(EffectServiceTest, MenuListsFollowTheUsersOrder) {
    // Loaded before the service is built, because stored options are applied to a definition as it
    // is registered. The doubled backslash is C++ escaping; the label holds a single one and must
    // come through unchanged.
    settings.loadMemory("[Effect.グラデーション]\norder=1\nlabel=上\\下\nhide=1\n");
    EffectService service(registerSample);
    const auto list = keys(service.getEffectMenuList(3, 1, 0));
    // Order 1 replaces the registration number 27 and so moves the effect ahead of ぼかし with 23.
    EXPECT_EQ(list.front(), u"グラデーション");
    const auto& define = service.findEffect(u"グラデーション");
    EXPECT_EQ(define.label, u"上\\下");
    // A hidden effect still stands in the list checked above. hide is only carried along, and
    // getEffectMenuList does not filter by it.
    EXPECT_EQ(define.hide, 1);
    // With no stored label the category serves as the label, and an empty category leaves it
    // empty.
    EXPECT_EQ(service.findEffect(u"色調補正").label, u"色調整");
    EXPECT_EQ(service.findEffect(kMovieName).label, u"");
}

TEST_F(EffectServiceTest, LabelListHasEachLabelOnceInOrder) {
    EffectService service(registerSample);
    std::vector<std::u16string> labels;
    for (const std::u16string* label : service.getEffectLabelList()) {
        labels.push_back(*label);
    }
    // Labels follow the first effect that uses them: 色調補正 and グラデーション share 色調整, which appears
    // once at the earlier place. Effects with an empty label add nothing.
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"オブジェクト制御", u"ぼかし", u"色調整", u"音声効果",
                                                   u"カメラ制御"}));
}

TEST_F(EffectServiceTest, MovementMenuLeavesOutThePlayRange) {
    EffectService service;
    std::vector<std::u16string> names;
    for (const auto* define : service.getMovementMenuList()) {
        names.emplace_back(define->getKey());
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"移動無し", u"直線移動", u"直線移動(時間制御)",
                                                  u"補間移動", u"補間移動(時間制御)", u"ランダム移動",
                                                  u"瞬間移動", u"移動量指定"}));
    // The callback receives the list by reference and may edit it before it is returned.
    const auto trimmed = service.getMovementMenuList([](auto& list) { list.resize(2); });
    EXPECT_EQ(trimmed.size(), 2u);
}

TEST_F(EffectServiceTest, MenuOptionsAreStoredWhenTheRegistryGoes) {
    {
        EffectService service(registerSample);
        auto& define = service.findEffect(u"ぼかし");
        define.label = u"私の";
        define.order = 5;
    }
    // The options are written when the service is destroyed, so the inner scope has to end before
    // the settings are read.
    const auto section = settings.findSection("Effect.ぼかし");
    EXPECT_EQ(section.findValue("label").text, "私の");
    EXPECT_EQ(section.findValue("order").text, "5");
    EXPECT_EQ(section.findValue("hide").text, "0");
    EffectService again(registerSample);
    EXPECT_EQ(again.findEffect(u"ぼかし").order, 5);
    EXPECT_EQ(again.findEffect(u"ぼかし").label, u"私の");
    // Movements are stored as well, under a prefix of their own, so an effect and a movement of
    // the same name would not share a section.
    EXPECT_EQ(settings.findSection("Movement.直線移動").findValue("order").text, "2");
}

TEST_F(EffectServiceTest, NamesShowTranslatedWhileALanguageIsInForce) {
    // 横 is left out of the table on purpose, so the group's member list below shows one translated
    // and one untranslated name side by side.
    folder.writeFile(dataPath("Language/en.zel2"), "[Effect]\nぼかし=Blur\n直線移動=Linear\n縦=Vertical\n");
    settings.getValue("Translate", "Language").text = "en";
    EffectService service(registerSample);
    Effect::ItemList items;
    Effect::EffectItemNumber across(items, u"横", 0, -100, 100, 1), down(items, u"縦", 0, -100, 100, 1);
    Effect::EffectItemNumberGroup group(items, u"Group", {&across, &down});
    const Effect::EffectBase& blur = *service.findEffect(u"ぼかし").prototype();
    {
        Translate::TranslateService translation;
        translation.loadLanguage();
        ASSERT_TRUE(Translate::isEnabled());
        EXPECT_EQ(service.findEffect(u"ぼかし").getName(), u"Blur");
        EXPECT_EQ(service.findMovementDefine(u"直線移動").getName(), u"Linear");
        // A name missing from the language file is shown as it is.
        EXPECT_EQ(service.findEffect(u"色調補正").getName(), u"色調補正");
        // The key stays untranslated, so lookups and stored section names do not change with the
        // language.
        EXPECT_EQ(std::u16string(service.findEffect(u"ぼかし").getKey()), u"ぼかし");
        EXPECT_EQ(blur.getDisplayName(), u"Blur");
        EXPECT_EQ(std::u16string(blur.name()), u"ぼかし");
        EXPECT_EQ(group.getMemberNameList(), u"[横,Vertical]");
    }
    settings.getValue("Translate", "Language").text = "Default";
    // The first translation service ended with its scope. This one loads "Default", after which
    // the same definitions show their own names again, so the translation is applied when a name
    // is asked for.
    Translate::TranslateService off;
    off.loadLanguage();
    EXPECT_EQ(service.findEffect(u"ぼかし").getName(), u"ぼかし");
    EXPECT_EQ(blur.getDisplayName(), u"ぼかし");
    EXPECT_EQ(group.getMemberNameList(), u"[横,縦]");
}

// Stands for the input service and the figure and model readers.
class FakeMediaFiles : public Effect::MediaInput, public Effect::ShapeFiles {
public:
    // txt, svg and obj are absent: support for those has to come from the registry itself.
    bool isMediaExtension(std::u16string_view extension) const override {
        return extension == u"mp4" || extension == u"wav" || extension == u"png";
    }
    bool openMediaFile(const std::u16string& path, Effect::MediaFileInfo& info) const override;
    const char16_t* fileFilter(Effect::MediaKind) const override { return nullptr; }
    // The name decides the answer: good.svg loads as a shape, while bad.svg does not and has to be
    // opened as media instead.
    bool loadsAsSvg(const std::u16string& path) const override {
        return path.find(u"good") != std::u16string::npos;
    }
    bool loadsAsModel(const std::u16string&) const override { return true; }

private:
    // Each provider is built from this object and offers it under one interface, so constructing a
    // FakeMediaFiles is enough to supply both. A test without one runs with neither.
    System::Provider<Effect::MediaInput> input_{*this};
    System::Provider<Effect::ShapeFiles> shapes_{*this};
};

bool FakeMediaFiles::openMediaFile(const std::u16string& path, Effect::MediaFileInfo& info) const {
    using Info = Effect::MediaFileInfo;
    if (path.ends_with(u"movie.mp4")) {
        info = {Info::kHasVideo | Info::kHasAudio, 300};
    } else if (path.ends_with(u"song.mp4")) {
        // Has the same flags as movie.mp4 but 1 in place of 300. The dropped file test expects the
        // audio input for it, so a video flag alone does not make a file a movie.
        info = {Info::kHasVideo | Info::kHasAudio, 1};
    } else if (path.ends_with(u".png")) {
        info = {Info::kHasVideo, 1};
    } else if (path.ends_with(u".wav")) {
        info = {Info::kHasAudio, 0};
    } else if (path.ends_with(u".svg")) {
        // Reached for bad.svg, which the shape reader refuses; opened as a single picture, it ends
        // up with the image input.
        info = {Info::kHasVideo, 1};
    } else {
        return false;
    }
    return true;
}

TEST_F(EffectServiceTest, DroppedFilesChooseTheirInput) {
    FakeMediaFiles media;
    EffectService service(registerSample);
    struct Case {
        const char16_t* path;
        bool supported;
        const char16_t* effect;
    };
    // NOTE.TXT shows that the case of the extension does not matter. In the last path the only dot
    // belongs to a folder, so ".v\noext" must not be taken for an extension.
    const Case cases[] = {
        {u"/a/NOTE.TXT", true, kTextName},   {u"/a/good.svg", true, kFigureName},
        {u"/a/bad.svg", true, kImageName},   {u"/a/m.obj", true, kModelName},
        {u"/a/movie.mp4", true, kMovieName}, {u"/a/song.mp4", true, kAudioName},
        {u"/a/still.png", true, kImageName}, {u"/a/voice.wav", true, kAudioName},
        {u"/a/x.doc", false, nullptr},       {u"C:\\dir.v\\noext", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.path));
        EXPECT_EQ(service.isSupportedFile(c.path), c.supported);
        const char16_t* chosen = service.createInputEffectForFile(c.path);
        // Unsupported files have no expected effect, and the lookup below would be handed a null
        // name.
        if (!c.effect) {
            EXPECT_EQ(chosen, nullptr);
            continue;
        }
        // The very name pointer of the registered effect.
        EXPECT_EQ(chosen, service.findEffect(c.effect).getKey());
    }
}

TEST_F(EffectServiceTest, WithoutTheMediaServicesOnlyTextFilesChooseAnInput) {
    EffectService service(registerSample);
    struct Case {
        const char16_t* path;
        bool supported;
    } cases[] = {
        {u"/a/note.txt", true}, {u"/a/good.svg", true}, {u"/a/m.obj", true}, {u"/a/movie.mp4", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.path));
        // The svg and obj extensions count as supported even with no reader present, while mp4
        // needs the media input to vouch for it.
        EXPECT_EQ(service.isSupportedFile(c.path), c.supported);
    }
    EXPECT_EQ(service.createInputEffectForFile(u"/a/note.txt"), service.findEffect(kTextName).getKey());
    // A supported extension is therefore no promise of an input: callers must be ready for nullptr
    // even after isSupportedFile returned true.
    for (const char16_t* path : {u"/a/good.svg", u"/a/m.obj", u"/a/movie.mp4"})
        EXPECT_EQ(service.createInputEffectForFile(path), nullptr);
}

} // namespace
