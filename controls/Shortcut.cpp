/*
 * Turns a key code into the text shown for it, such as Ctrl+Z, and answers whether a key has a
 * name at all. All of it works on one process-wide table from virtual key to name, which starts
 * with built-in names and can be extended or reset at run time. The table holds bare pointers, to
 * literals or to strings kept in a list of their own, and nothing here locks it.
 */
#include "controls/Shortcut.h"

#include "core/Log.h"

#include <deque>
#include <unordered_map>

namespace Window {

namespace {

using NameTable = std::unordered_map<uint32_t, const char16_t*>;

NameTable builtInNames() {
    NameTable table{
        {0, u""},
        {0x08, u"BackSpace"},
        {0x09, u"Tab"},
        {0x0D, u"Enter"},
        {0x20, u"Space"},
        {0x21, u"PageUp"},
        {0x22, u"PageDown"},
        {0x23, u"End"},
        {0x24, u"Home"},
        {0x25, u"←"},
        {0x26, u"↑"},
        {0x27, u"→"},
        {0x28, u"↓"},
        {0x2D, u"Insert"},
        {0x2E, u"Delete"},
        {0x6A, u"* (NumPad)"},
        {0x6B, u"+ (NumPad)"},
        {0x6D, u"- (NumPad)"},
        {0x6E, u". (NumPad)"},
        {0x6F, u"/ (NumPad)"},
    };
    static const char16_t* const digits[] = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"};
    static const char16_t* const padDigits[] = {u"0 (NumPad)", u"1 (NumPad)", u"2 (NumPad)", u"3 (NumPad)",
                                                u"4 (NumPad)", u"5 (NumPad)", u"6 (NumPad)", u"7 (NumPad)",
                                                u"8 (NumPad)", u"9 (NumPad)"};
    static const char16_t* const letters[] = {u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I",
                                              u"J", u"K", u"L", u"M", u"N", u"O", u"P", u"Q", u"R",
                                              u"S", u"T", u"U", u"V", u"W", u"X", u"Y", u"Z"};
    static const char16_t* const functions[] = {u"F1", u"F2", u"F3", u"F4",  u"F5",  u"F6",
                                                u"F7", u"F8", u"F9", u"F10", u"F11", u"F12"};
    for (uint32_t i = 0; i < 10; ++i) {
        // Digit and letter key codes equal their ASCII codes: i = 5 names 0x35 "5" and 0x65 "5
        // (NumPad)".
        table[0x30 + i] = digits[i];
        table[0x60 + i] = padDigits[i];
    }
    for (uint32_t i = 0; i < 26; ++i)
        table[0x41 + i] = letters[i];
    for (uint32_t i = 0; i < 12; ++i)
        table[0x70 + i] = functions[i];
    return table;
}

NameTable& keyNames() {
    // Built on the first call, so a name can be set before anything has been looked up.
    static NameTable table = builtInNames();
    return table;
}

} // namespace

void Shortcut::setKeyName(uint32_t virtualKey, std::u16string name) {
    static std::deque<std::u16string> added; // never shrinks, so the table's pointers stay valid
    // A deque does not move its elements when it grows at the end, so even short strings stored
    // inside the object keep their address. A replaced name stays in it as well.
    added.push_back(std::move(name));
    keyNames()[virtualKey & KeyCode::KeyMask] = added.back().c_str();
}

void Shortcut::resetKeyNames() {
    keyNames() = builtInNames();
}

bool Shortcut::hasKeyName(uint32_t virtualKey) {
    return keyNames().count(virtualKey & KeyCode::KeyMask) != 0;
}

std::u16string Shortcut::getCodeName(uint32_t code) {
    const NameTable& table = keyNames();
    // Key 0 is in the table with an empty name, so code 0 gives an empty text without a warning.
    const auto found = table.find(code & KeyCode::KeyMask);
    if (found == table.end()) {
        System::Log::warn("Window::Shortcut::getCodeName", "invalid shortcut key code. %08x", code);
        return {};
    }
    std::u16string text;
    // 0x605A is 0x4000, 0x2000 and key 0x5A, which gives "Ctrl+Shift+Z".
    if (code & KeyCode::Ctrl)
        text += u"Ctrl+";
    if (code & KeyCode::Shift)
        text += u"Shift+";
    if (code & KeyCode::Alt)
        text += u"Alt+";
    return text + found->second;
}

} // namespace Window
