#pragma once

#include "core/ErrorDialogs.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItems.h"
#include "effect/FrameworkHost.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

// An effect with the head fields it is given and a few items of several kinds.
class FakeEffect : public Effect::EffectBase {
public:
    FakeEffect(const char16_t* name, uint16_t type, uint8_t usage, const char16_t* category)
        : EffectBase(name, type, usage, category) {}
    std::shared_ptr<EffectBase> clone() const override {
        return std::make_shared<FakeEffect>(name(), typeWord(), usage(), category());
    }

    Effect::EffectItemNumber x{itemList(), u"X", 0.0, -100.0, 100.0, 0.01};
    Effect::EffectItemCheck check{itemList(), u"反転", false};
    Effect::EffectItemColor color{itemList(), u"色", 255, 255, 255};
};

// Stands for the dialogs: keeps the texts of the error boxes.
class ErrorBoxRecorder : public System::ErrorDialogs {
public:
    void showError(const std::u16string& text) override { texts.push_back(text); }
    void showException(const std::string& text) override { ADD_FAILURE() << "exception dialog: " << text; }

    std::vector<std::u16string> texts;

private:
    System::Provider<System::ErrorDialogs> provider_{*this};
};

// Fresh data folders, a settings document and an error-box recorder for every test.
class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder.makeFolder("install/data");
        System::FileName::initializeVariableList(folder.wide("install"), folder.wide("home"));
    }

    std::string dataPath(const std::string& name) const { return "install/data/" + name; }

    // effect.conf beside the program, read by a settings service the test makes.
    void writeEffectConf(const std::string& text) const { folder.writeFile("install/effect.conf", text); }

    TempFolder folder;
    std::shared_ptr<System::IniFile> settingsDocument = Setting::getSettingDocument();
    System::IniFile& settings = *settingsDocument;
    ErrorBoxRecorder errorBoxes;
    std::vector<std::u16string>& errors = errorBoxes.texts;
};

} // namespace TestSupport
