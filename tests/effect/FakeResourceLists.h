#pragma once

#include "core/Provider.h"
#include "effect/FrameworkHost.h"

#include <string>
#include <vector>

namespace TestSupport {

// Stands for the drawing resources: the fonts, figures and wipes that the choice items list.
class FakeResourceLists : public Effect::ResourceLists {
public:
    std::vector<std::u16string> fontNames() const override { return {u"Serif", u"Sans"}; }
    std::vector<std::u16string> figureNames() const override {
        return {u"背景", u"円", u"四角形", u"三角形"};
    }
    std::vector<std::u16string> transitionNames() const override {
        return {u"ワイプ(時計)", u"ワイプ(四角)"};
    }

private:
    System::Provider<Effect::ResourceLists> provider_{*this};
};

} // namespace TestSupport
