/*
 * Keeps the status texts and the progress message and works out where they go; the drawing is left
 * to the redraw callback. Messages are compared after translation, so repeating one with the same
 * progress neither redraws nor touches the pointer. places() reads the stored message and
 * progress, so its result is current only after the setters have run.
 */
#include "shell/MessageStrip.h"

#include "controls/WindowMouseService.h"
#include "core/TranslateService.h"

#include <algorithm>
#include <cmath>

namespace Window {

namespace {

std::u16string translatedMessage(const std::u16string& text) {
    const auto* service = Translate::TranslateService::instance();
    if (!service || !Translate::isEnabled())
        return text;
    return service->translate(Translate::Map::Message, text.c_str());
}

void showWaitCursor(bool wait) {
    WindowMouseService* router = WindowMouseService::instance();
    if (!router)
        return;
    const int cursor = wait ? Cursor::Wait : Cursor::Arrow;
    router->cursor.defaultCursor = cursor;
    router->cursor.asked = cursor;
    router->updateWindowCursor();
}

} // namespace

Rect MessageStrip::rect(const DockMetrics& metrics) {
    // The clamp keeps the width from going negative when the layout is narrower than the
    // separator.
    return {0, metrics.layoutHeight() - metrics.separatorSize,
            std::max(metrics.layoutWidth() - metrics.separatorSize + 2, 0), metrics.footerHeight};
}

void MessageStrip::setText(const std::u16string* left, const std::u16string* right) {
    bool changed = false;
    if (left && *left != left_) {
        left_ = *left;
        changed = true;
    }
    if (right && *right != right_) {
        right_ = *right;
        changed = true;
    }
    if (changed)
        redraw_();
}

void MessageStrip::setMessage(const std::u16string& text, const std::u16string* subText, float progress) {
    std::u16string message = translatedMessage(text);
    // The space makes the result non-empty even for empty texts, so clearing the message takes a
    // null sub-text.
    if (subText)
        message += u" " + *subText;
    if (message != message_) {
        message_ = std::move(message);
        // Runs when the wording changes, not on progress steps; the empty message brings the arrow
        // back.
        showWaitCursor(!message_.empty());
    } else if (progress == progress_) {
        return;
    }
    progress_ = progress;
    redraw_();
}

MessageStrip::Places MessageStrip::places(int32_t width, int32_t height, int32_t rightTextWidth) const {
    Places places;
    // With width 800, height 20 and a right text of 100, the padding is 6, the right text starts
    // at 694 and the left one ends at 688; progress 0.5 fills 400.
    places.padding = height / 3;
    places.rightTextX = width - rightTextWidth - places.padding;
    places.leftTextRight = places.rightTextX - places.padding;
    if (!message_.empty() && progress_ > 0)
        places.progressWidth = static_cast<int32_t>(std::trunc(progress_ * static_cast<float>(width)));
    return places;
}

} // namespace Window
