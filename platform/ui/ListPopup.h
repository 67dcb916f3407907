#pragma once

#include "platform/ui/Message.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QListWidget;

namespace Platform::Ui {

// A frameless popup list of strings with one selection. Its pointer, wheel, key and focus-loss events
// become message records for the procedure, which returns whether it used them; unused ones get the
// list's own handling. Positions are screen pixels. UI thread only.
class ListPopup {
public:
    // screen: the pointer's place for pointer messages.
    using Procedure = std::function<bool(const Message& message, Point screen)>;

    explicit ListPopup(Procedure procedure);
    ~ListPopup();
    ListPopup(const ListPopup&) = delete;
    ListPopup& operator=(const ListPopup&) = delete;

    int32_t addString(const std::u16string& text);
    void resetContent();
    int32_t count() const;
    int32_t itemHeight() const;
    // -1 without a selection.
    int32_t currentSelection() const;
    void setCurrentSelection(int32_t index);
    int32_t topIndex() const;
    void setTopIndex(int32_t index);
    // The entry at a screen point, -1 for none.
    int32_t itemAt(Point screen) const;
    void place(int32_t x, int32_t y, int32_t width, int32_t height);
    void setVisible(bool visible);
    void setFocus();
    QListWidget& widget() const { return *list_; }

private:
    class Filter;

    std::unique_ptr<QListWidget> list_;
    std::unique_ptr<Filter> filter_;
};

} // namespace Platform::Ui
