/*
 * Stands in for a ListWindow so that a test can see which texts and selection were put into it;
 * scrolling, placing and focus calls do nothing.
 */
#pragma once

#include "controls/ListBox.h"
#include "platform/ui/Message.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// A drop-down list that keeps its texts, selection and visibility; no point is over an entry.
class FakeList : public Window::ListWindow {
public:
    int32_t addString(const std::u16string& text) override {
        texts.push_back(text);
        // The index of the new entry, so the first text gives 0.
        return int32_t(texts.size()) - 1;
    }
    // The selection stays as it was; a caller that wants none after emptying the list has to set
    // −1 itself.
    void resetContent() override { texts.clear(); }
    int32_t count() const override { return int32_t(texts.size()); }
    int32_t itemHeight() const override { return 20; }
    int32_t currentSelection() const override { return selection; }
    void setCurrentSelection(int32_t index) override { selection = index; }
    int32_t topIndex() const override { return 0; }
    void setTopIndex(int32_t) override {}
    int32_t itemAt(Platform::Ui::Point) const override { return -1; }
    void place(int32_t, int32_t, int32_t, int32_t) override {}
    void setVisible(bool shown) override { visible = shown; }
    void setFocus() override {}

    std::vector<std::u16string> texts;
    int32_t selection = -1;
    bool visible = false;
};

} // namespace TestSupport
