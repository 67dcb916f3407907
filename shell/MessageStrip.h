#pragma once

#include "shell/DockLayout.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Window {

// The strip along the bottom of the main window: the status pane's left and right texts, and a message
// with its progress while start-up, loading, saving or an export runs. While a message shows, the
// pointer is the wait cursor. One per main window, owned by the window service. UI thread only.
class MessageStrip {
public:
    // Where the strip's parts go in a strip of a given size, relative to the strip.
    struct Places {
        int32_t padding = 0;       // a third of the height
        int32_t rightTextX = 0;    // the right text's left edge
        int32_t leftTextRight = 0; // the message or left text is clipped here
        int32_t progressWidth = 0; // the second progress colour's width; 0 without a message
    };

    // redraw draws the strip into the main window.
    explicit MessageStrip(std::function<void()> redraw) : redraw_(std::move(redraw)) {}

    // Below the panes: the client's width, FooterHeight high at the client's bottom.
    static Rect rect(const DockMetrics& metrics);

    // A null text stays as it is; redraws when a text changed.
    void setText(const std::u16string* left, const std::u16string* right);
    // The text, translated, and the sub-text after a space; an empty text removes the message.
    void setMessage(const std::u16string& text, const std::u16string* subText, float progress);

    Places places(int32_t width, int32_t height, int32_t rightTextWidth) const;

    const std::u16string& leftText() const { return left_; }
    const std::u16string& rightText() const { return right_; }
    const std::u16string& message() const { return message_; }
    float progress() const { return progress_; }
    // What the strip writes at its left: the message, or the left text without one.
    const std::u16string& shownText() const { return message_.empty() ? left_ : message_; }

private:
    std::function<void()> redraw_;
    std::u16string left_;
    std::u16string right_;
    std::u16string message_;
    float progress_ = 0;
};

} // namespace Window
