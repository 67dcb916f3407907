/*
 * Turns toolkit key events into virtual key codes, modifier bits and typed characters, and hands
 * out queued key messages. virtualKeyOf tries the table of physical keys first and falls back to
 * byKey, which works from the key the event names; on both paths 0 means that nothing matched.
 * charactersOf needs no event, just the key and modifiers already stored in a message. Outdated
 * repeats are discarded when a message is taken from the queue, not when it is pushed.
 */
#include "platform/ui/KeyMap.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>
#include <array>
#include <utility>

namespace Platform::Ui {

namespace {

// X11 key codes (evdev + 8) of the main block, where the key's position is its meaning.
constexpr std::array<std::pair<uint32_t, uint32_t>, 48> kScanCodes{{
    {10, '1'}, {11, '2'},  {12, '3'},  {13, '4'},  {14, '5'},  {15, '6'},  {16, '7'},  {17, '8'},
    {18, '9'}, {19, '0'},  {20, 0xBD}, {21, 0xBB}, {24, 'Q'},  {25, 'W'},  {26, 'E'},  {27, 'R'},
    {28, 'T'}, {29, 'Y'},  {30, 'U'},  {31, 'I'},  {32, 'O'},  {33, 'P'},  {34, 0xDB}, {35, 0xDD},
    {38, 'A'}, {39, 'S'},  {40, 'D'},  {41, 'F'},  {42, 'G'},  {43, 'H'},  {44, 'J'},  {45, 'K'},
    {46, 'L'}, {47, 0xBA}, {48, 0xDE}, {49, 0xC0}, {51, 0xDC}, {52, 'Z'},  {53, 'X'},  {54, 'C'},
    {55, 'V'}, {56, 'B'},  {57, 'N'},  {58, 'M'},  {59, 0xBC}, {60, 0xBE}, {61, 0xBF}, {65, 0x20},
}};

// Keys whose meaning does not depend on the layout.
constexpr std::array<std::pair<int, uint32_t>, 38> kNamedKeys{{
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},         {Qt::Key_Backtab, 0x09},
    {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},       {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},   {Qt::Key_Alt, 0x12},         {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14},  {Qt::Key_Escape, 0x1B},      {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22},    {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},      {Qt::Key_Left, 0x25},        {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},        {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, 0x2D},    {Qt::Key_Delete, 0x2E},      {Qt::Key_Menu, 0x5D},
    {Qt::Key_NumLock, 0x90},   {Qt::Key_ScrollLock, 0x91},  {Qt::Key_Minus, 0xBD},
    {Qt::Key_Equal, 0xBB},     {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Apostrophe, 0xDE},  {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_Backslash, 0xDC}, {Qt::Key_Comma, 0xBC},       {Qt::Key_Period, 0xBE},
    {Qt::Key_Slash, 0xBF},     {Qt::Key_Meta, 0x5B},
}};

// The keypad's own codes.
constexpr std::array<std::pair<int, uint32_t>, 6> kKeypadKeys{{
    {Qt::Key_Asterisk, 0x6A},
    {Qt::Key_Plus, 0x6B},
    {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},
    {Qt::Key_Slash, 0x6F},
    {Qt::Key_Enter, 0x0D},
}};

// The first match wins. 0 reports a miss, so a table must not map a key to 0.
template <typename Table, typename Code> uint32_t lookUp(const Table& table, Code code) {
    auto found =
        std::find_if(table.begin(), table.end(), [code](const auto& entry) { return entry.first == code; });
    return found == table.end() ? 0 : found->second;
}

uint32_t byKey(int key, bool keypad) {
    // Keypad 5 gives 0x60 + 5 = 0x65, while the 5 of the main block gives its character code 0x35.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0x60 + uint32_t(key - Qt::Key_0);
    // Has to come before kNamedKeys, which would turn the keypad's minus into 0xBD instead of
    // 0x6D. Keypad keys missing from this table, such as Home, go on to the tests below.
    if (keypad) {
        if (uint32_t code = lookUp(kKeypadKeys, key))
            return code;
    }
    // Qt numbers these keys by their ASCII codes, so the value passes unchanged: Key_A is 0x41.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return uint32_t(key);
    // F5 gives 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + uint32_t(key - Qt::Key_F1);
    return lookUp(kNamedKeys, key);
}

// kScanCodes holds X11 key codes, so it applies under the xcb platform alone; elsewhere the same
// number can mean another key.
bool reportsPhysicalKeys() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

// Under X11 the key's place decides: code 24 gives 'Q' even on a French layout, where the event
// names A. Keys outside the table, such as the arrows, are resolved by byKey.
uint32_t virtualKeyOf(const QKeyEvent& event) {
    bool keypad = event.modifiers() & Qt::KeypadModifier;
    if (!keypad && reportsPhysicalKeys()) {
        if (uint32_t code = lookUp(kScanCodes, event.nativeScanCode()))
            return code;
    }
    return byKey(event.key(), keypad);
}

uint8_t modifiersOf(const QKeyEvent& event) {
    Qt::KeyboardModifiers held = event.modifiers();
    return uint8_t((held & Qt::ShiftModifier ? ModShift : 0) | (held & Qt::ControlModifier ? ModCtrl : 0) |
                   (held & Qt::AltModifier ? ModAlt : 0));
}

std::u16string charactersOf(const Message& keyDown, const std::u16string& typed) {
    if (keyDown.modifiers & ModCtrl) {
        // Ctrl+C gives 'C' - 'A' + 1 = 3, whatever text the event carried.
        if (keyDown.key >= 'A' && keyDown.key <= 'Z')
            return std::u16string(1, char16_t(keyDown.key - 'A' + 1));
        if (keyDown.key == Key::Back)
            return u"\x7f";
    }
    return typed;
}

std::optional<Message> KeyQueue::take() {
    while (!waiting_.empty()) {
        Message next = std::move(waiting_.front());
        waiting_.pop_front();
        // The message is already off the queue, so it cannot match itself. With three repeats of
        // one key waiting, the first two are dropped and the third is returned. A waiting release
        // does not count, because its kind differs, and a first press is returned in any case.
        bool backlog =
            next.repeat && std::any_of(waiting_.begin(), waiting_.end(), [&](const Message& later) {
                return later.kind == next.kind && later.key == next.key;
            });
        if (!backlog)
            return next;
    }
    return std::nullopt;
}

} // namespace Platform::Ui
