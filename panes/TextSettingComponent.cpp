/*
 * Edits the text of the focused object's leading text effect in a pane of its own. A focus or
 * scene event reaches setTargetObject, which has makeTextTarget find the object, effect and item
 * and hands them to the editor, or clears the editor when there are none. Edits return through
 * applyText, which writes the item inside an update scope, with an undo record, and notifies the
 * effect. Key commands and menu choices change a TextState copy that applyState puts back, while a
 * dropped file is inserted directly; both end in textChanged, which also calls applyText.
 */
#include "panes/TextSettingComponent.h"

#include "controls/MessageBox.h"
#include "controls/Shortcut.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/TranslateService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItems.h"
#include "effect/EffectService.h"
#include "effect/MenuDefine.h"
#include "effect/Palette.h"
#include "media/Color.h"
#include "panes/RegistryMenus.h"
#include "panes/SlotPane.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/Menu.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <exception>

namespace Component {

namespace {

constexpr char16_t kTitle[] = u"テキスト編集";
constexpr int32_t kCursorHeight = 32;
constexpr int32_t kMargin = 8;
constexpr uint32_t kKeypadPlus = 107;
constexpr uint32_t kKeypadMinus = 109;

Edit::EditService& requireEditService() {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "the text setting pane needs the edit service");
    return *edit;
}

// The name object the registry gives the built-in text input, or null without one.
const char16_t* textInputName() {
    Effect::EffectService* registry = Effect::EffectService::instance();
    if (!registry)
        return nullptr;
    // A failed lookup counts as having no text input, so makeTextTarget gives an empty target
    // instead of passing the exception on to the focus handlers.
    try {
        return registry->findEffect(u"テキスト").prototype()->name();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void postReadError() {
    constexpr char16_t kText[] = u"ファイルの読み込みに失敗しました";
    // The edit dialogs service takes the message when one is provided; otherwise it is posted
    // directly.
    if (auto* dialogs = System::findService<Edit::EditDialogs>()) {
        dialogs->postError(kText);
        return;
    }
    Dialog::postError(kText);
}

// The extension as written: "A.TXT" is no text file here.
bool isTextFile(const Window::DropRecord& drop) {
    if (drop.files.empty())
        return false;
    const std::u16string name = System::FileName::getName(drop.files.front());
    // Only the first dropped file counts, and only its last extension: "a.old.txt" passes, while a
    // name without a dot does not.
    const size_t dot = name.rfind(u'.');
    return dot != std::u16string::npos && name.compare(dot + 1, std::u16string::npos, u"txt") == 0;
}

} // namespace

// Only the first effect of the object is considered, so a text input further down the list gives
// no target. A result with a null item means there is nothing to edit, and callers test that
// field.
TextItemTarget makeTextTarget(const std::shared_ptr<Edit::Object>& object) {
    if (!object || object->effects.empty())
        return {};
    const std::shared_ptr<Effect::EffectBase>& first = object->effects.front();
    const char16_t* name = textInputName();
    // This compares name pointers and not characters, which is why textInputName takes the name
    // from the registry's prototype instead of using a literal.
    if (!name || first->name() != name)
        return {};
    for (Effect::EffectItem* item : first->items()) {
        if (item->typeCode() != Effect::kItemText)
            continue;
        if (auto* text = dynamic_cast<Effect::EffectItemText*>(item))
            return {object, first, text};
    }
    return {};
}

void notifyItemChanged(Effect::EffectBase& effect, Edit::UpdateSection& scope,
                       const std::shared_ptr<Edit::Object>& object,
                       const std::shared_ptr<Effect::EffectBase>& effectHandle, Effect::EffectItem& item) {
    if (!item.notifies())
        return;
    // The record only borrows the scope and the item, so both must stay alive until handleEvent
    // returns; applyText therefore ends its scope after this call.
    Effect::EffectEventRecord record;
    record.kind = Effect::EffectEventRecord::kItemChanged;
    record.scope = &scope;
    record.object = object;
    record.firstEffect = effectHandle;
    record.item = &item;
    effect.handleEvent(record);
}

// ---- editor ----

EffectTextSettingControl::EffectTextSettingControl(Window::WindowControl& parent, int32_t width)
    : EditControl(parent, 0, width), format_([](std::shared_ptr<Media::WriteTextFormat>& result) {
          Resource::TextFormat::createFromSetting("TextEdit", result);
      }) {
    setTextFormat(format_);
    acceptsFiles = true;
    rightClickMenu = true;
    setInputFilter(Control::InputFilters::noVariationSelector);
    // Input stays off until setTarget supplies an item to write to.
    enabled = false;
    onTextChanged = [this](EditControl&) { applyText(); };
    keyHook = [this](uint32_t& key) { return handleKey(key); };
}

void EffectTextSettingControl::setTarget(const TextItemTarget& target) {
    // Setting the same target again leaves the text and selection alone, so a repeated focus event
    // does not throw the caret back to the start.
    if (target.object == target_.object && target.effect == target_.effect && target.item == target_.item)
        return;
    target_ = target;
    // The selection is reset before the text is replaced, so that no range reaches past the end of
    // a shorter text. The item must not be null here; setTargetObject checks it first.
    select(0, 0);
    setText(target.item->text);
    updateScroll();
    enabled = true;
    procPaint();
}

// Returns whether there was a target to clear, so that the pane redraws its title only on a real
// change.
bool EffectTextSettingControl::clearTarget() {
    if (!hasTarget())
        return false;
    target_ = {};
    select(0, 0);
    setText({});
    updateScroll();
    enabled = false;
    procPaint();
    return true;
}

// The target's shared pointers keep the object and effect alive after they leave the scene, so
// being non-null proves nothing. Layer -1 counts as removed, and the effect must still be in the
// object's list.
bool EffectTextSettingControl::targetInScene() const {
    if (!target_.object || target_.object->layer == -1)
        return false;
    const auto& effects = target_.object->effects;
    return std::find(effects.begin(), effects.end(), target_.effect) != effects.end();
}

void EffectTextSettingControl::refreshFromItem() {
    if (!hasTarget())
        return;
    if (!targetInScene()) {
        clearTarget();
        return;
    }
    // The selection is read before setText replaces the text it refers to. With 3 to 9 selected
    // and a new text of 5 characters, 3 to 5 stays selected, and the caret keeps its end of the
    // range.
    const int32_t start = selectionStart(), end = selectionEnd();
    const bool caretAtEnd = caret() == end;
    setText(target_.item->text);
    // The text may have become shorter: both ends of the selection stay inside it.
    const int32_t size = int32_t(text().size());
    select(std::min(start, size), std::min(end, size), caretAtEnd);
    updateScroll();
    procPaint();
}

void EffectTextSettingControl::applyText() {
    if (!hasTarget())
        return;
    Edit::UpdateSection scope = requireEditService().beginUpdate();
    scope.refreshTimeSetting = true;
    scope.notifyObject = true;
    scope.object = target_.object;
    // The undo record comes before the assignment below, since afterwards the effect would already
    // hold the new text. Without an undo service the edit still takes place.
    if (Undo::UndoService* undo = Undo::UndoService::instance()) {
        undo->beginRecord(scope);
        undo->add<Effect::EffectUndoUpdate>(target_.effect);
    }
    target_.item->text = text();
    notifyItemChanged(*target_.effect, scope, target_.object, target_.effect, *target_.item);
    scope.end();
}

void EffectTextSettingControl::hidePointer() {
    Window::WindowMouseService& router = mouseService();
    router.cursor.asked = Window::Cursor::Hidden;
    router.updateWindowCursor();
}

// Shared ending of the edits this class makes itself: the view is brought up to date with the new
// text first, and then applyText stores it in the item.
void EffectTextSettingControl::textChanged() {
    updateLayout();
    showCaret();
    updateScroll();
    updateImePosition();
    procPaint();
    hidePointer();
    applyText();
}

TextTags::TextState EffectTextSettingControl::state() const {
    return {text(), caret(), selectionStart(), selectionEnd()};
}

// The selection is given as its two ends and a flag for the side the caret is on, so a caret that
// is not at selectEnd is put at the start.
void EffectTextSettingControl::applyState(const TextTags::TextState& edited) {
    setText(edited.text);
    select(edited.selectStart, edited.selectEnd, edited.caret == edited.selectEnd);
    textChanged();
}

bool EffectTextSettingControl::isCommand(uint32_t key, uint32_t command) const {
    const Window::WindowMouseService& router = mouseService();
    uint32_t modifiers = 0;
    if (router.isKeyHeld(Platform::Ui::Key::Control))
        modifiers |= Window::KeyCode::Ctrl;
    if (router.isKeyHeld(Platform::Ui::Key::Shift))
        modifiers |= Window::KeyCode::Shift;
    if (router.isKeyHeld(Platform::Ui::Key::Menu))
        modifiers |= Window::KeyCode::Alt;
    // Without the shell's key table the keys are their own commands.
    const Window::ShortcutRegistry* shortcuts = System::findService<Window::ShortcutRegistry>();
    // Without the registry, a key matches when its code combined with the held modifiers equals
    // the command value itself.
    return (shortcuts ? shortcuts->getKeyCommand(key, modifiers) : (key | modifiers)) == command;
}

// Returning true marks the key as handled. Control combinations are tried first, and those not
// listed fall through to the undo and redo commands, whose keys may also use Control.
bool EffectTextSettingControl::handleKey(uint32_t key) {
    if (!hasTarget())
        return false;
    if (mouseService().isKeyHeld(Platform::Ui::Key::Control)) {
        TextTags::TextState edited = state();
        switch (key) {
        case Platform::Ui::Key::Space:
            Platform::Ui::drainCharMessages();
            complete();
            return true;
        case Platform::Ui::Key::Left:
        case Platform::Ui::Key::Up:
        case Platform::Ui::Key::Right:
        case Platform::Ui::Key::Down: {
            const int32_t dx = key == Platform::Ui::Key::Left ? -1 : key == Platform::Ui::Key::Right ? 1 : 0;
            const int32_t dy = key == Platform::Ui::Key::Up ? -1 : key == Platform::Ui::Key::Down ? 1 : 0;
            // The key counts as handled even when nothing could be nudged, but then the item is
            // not written and no undo record is made.
            if (TextTags::nudgePosition(edited, dx, dy))
                applyState(edited);
            return true;
        }
        case kKeypadPlus:
        case kKeypadMinus:
            if (TextTags::nudgeSize(edited, key == kKeypadPlus ? 1 : -1))
                applyState(edited);
            return true;
        default:
            break;
        }
    }
    Undo::UndoService* undo = Undo::UndoService::instance();
    if (!undo)
        return false;
    // Undo and redo are asked of the undo service for this one item, and without that service the
    // key is left unhandled.
    if (isCommand(key, Window::KeyCode::Undo)) {
        undo->undoText(*target_.item);
        return true;
    }
    if (isCommand(key, Window::KeyCode::Redo)) {
        undo->redoText(*target_.item);
        return true;
    }
    return false;
}

void EffectTextSettingControl::complete() {
    const TextTags::Completion completion = TextTags::completionAt(text(), caret());
    // A word is completed by inserting from the word list; the other kinds name a field whose
    // present value is to be replaced.
    if (completion.kind == TextTags::Completion::Kind::Word) {
        showWordMenu();
        return;
    }
    showFieldMenu(completion);
}

void EffectTextSettingControl::showFieldMenu(const TextTags::Completion& completion) {
    // Selecting the field shows what a choice will replace, and chooseField later starts from this
    // selection when it reads the state.
    select(completion.start, completion.end);
    updateScroll();
    procPaint();
    hidePointer();
    Window::PopupMenu menu;
    if (completion.kind == TextTags::Completion::Kind::Font) {
        // Fonts and colours come from fillers registered elsewhere; if the one needed is missing,
        // the menu gets no entries.
        if (const FontMenuFiller& filler = fontMenuFiller())
            filler(menu, Setting::DefaultFamily, [this](const std::u16string& name) { chooseField(name); });
    } else if (const PresetColorMenuFiller& filler = presetColorMenuFiller()) {
        filler(menu, [this](const Effect::PresetColorDefine& preset) {
            // Only red, green and blue go into the hexadecimal text; the fourth component is not
            // used.
            const std::array<float, 4>& rgba = preset.color;
            chooseField(Media::RGB8::fromFloat(rgba[0], rgba[1], rgba[2]).toHexU16String());
        });
    }
    menu.show();
}

void EffectTextSettingControl::chooseField(const std::u16string& value) {
    TextTags::TextState edited = state();
    // When there is no field to replace, nothing is applied, which avoids an empty undo step.
    if (TextTags::replaceField(edited, value))
        applyState(edited);
}

const std::vector<TextTags::WordEntry>& EffectTextSettingControl::loadWordList() {
    // The list is loaded on first use and then kept. An empty result is not remembered, so the
    // next call loads again.
    if (wordList_.empty())
        wordList_ = TextTags::loadWordList();
    return wordList_;
}

void EffectTextSettingControl::showWordMenu() {
    Window::PopupMenu menu;
    for (const TextTags::WordEntry& entry : loadWordList()) {
        // The handler holds its own copy of the entry and reads the editor's state only when
        // chosen, so it depends neither on the loop variable nor on an older text.
        menu.insertItem(Translate::translateText(entry.name) + u"\t" + entry.insertText, [this, entry] {
            TextTags::TextState edited = state();
            TextTags::insertCompletion(edited, entry.insertText, entry.afterText);
            applyState(edited);
        });
    }
    menu.show();
}

// Applies the same test as onDrop, so the hint appears only for a file that the drop would also
// accept.
bool EffectTextSettingControl::onDragOver(int32_t, int32_t, Window::DropRecord& drop) {
    if (!hasTarget() || !isTextFile(drop))
        return false;
    Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, u"テキストを追加", 0);
    return true;
}

bool EffectTextSettingControl::onDrop(int32_t, int32_t, Window::DropRecord& drop) {
    if (!hasTarget() || !isTextFile(drop))
        return false;
    std::u16string read;
    // A file that cannot be read still counts as a handled drop: the error is posted and the text
    // stays unchanged.
    if (!System::File::read(drop.files.front(), read)) {
        postReadError();
        return true;
    }
    // A byte order mark opening the file is no text of it.
    if (!read.empty() && read.front() == u'\uFEFF')
        read.erase(0, 1);
    // As a paste: the filter and the line ends apply, and the text replaces nothing.
    select(caret(), caret());
    insertText(read);
    select(caret(), caret());
    textChanged();
    return true;
}

// ---- pane ----

EffectTextSettingComponent::EffectTextSettingComponent()
    : WindowClientRenderTarget(kTitle, "Window.setting.text", {0.5f, 0.7f, 0.8f, 1.0f, 3, false}, 2),
      document_(Setting::getSettingDocument()), itemHeight_(Setting::SettingItemHeight),
      host_(*this, 200, &clientRect(), &clientRect()) {
    binding_.emplace(group_, *document_);
    receivesWheel = true;
    title_ = std::make_unique<WindowTitleControl>(host_, itemHeight_, kTitle, Window::BitmapSlot::LetterT);
    layout_ =
        std::make_unique<Control::LayoutControl>(host_, kMargin, itemHeight_ + kMargin, -kMargin, -kMargin);
    const int32_t bar = Setting::ScrollBarSize;
    editor_ = std::make_unique<EffectTextSettingControl>(*layout_, -bar);
    // The scroll bar works on the editor it is given here, so the editor must be made first and
    // destroyed after it.
    scrollBar_ = std::make_unique<Control::EditScrollBarControl>(*layout_, -bar, bar, *editor_);
    drawTitle(false);
    // Listeners are registered last because their handlers use the editor and the title.
    registerListeners();
}

EffectTextSettingComponent::~EffectTextSettingComponent() {
    // Listeners go first, so that no event reaches a pane whose controls are already gone. The
    // controls then go in the reverse of the order they were made, each before the one it was
    // built on.
    eventService().removeListeners(listenerOwner());
    scrollBar_.reset();
    editor_.reset();
    layout_.reset();
    title_.reset();
}

// The slot may be empty. It owns the pane, and remakeInSlot empties and refills it in place, so
// callers should not hold on to the pointer inside.
std::unique_ptr<EffectTextSettingComponent>& EffectTextSettingComponent::instance() {
    static std::unique_ptr<EffectTextSettingComponent> pane;
    return pane;
}

void EffectTextSettingComponent::registerListeners() {
    Event::EventService& events = eventService();
    const void* owner = listenerOwner();
    events.focusObjectListeners.add(
        owner, [this](const std::shared_ptr<Edit::Object>& focus) { onFocusObject(focus); });
    // A scene switch is handled as a change of focus to the new scene's focus object; without a
    // scene the focus is null, which clears the editor.
    events.sceneListeners.add(owner, [this](int) {
        const Edit::SceneHandle& scene = requireEditService().currentScene();
        onFocusObject(scene ? scene->focusObject : nullptr);
    });
}

void EffectTextSettingComponent::onFocusObject(const std::shared_ptr<Edit::Object>& object) {
    if (!hidden()) {
        setTargetObject(object);
        return;
    }
    // A hidden pane opens only when the option is on and the object has text to edit.
    if (showWindowFocusTextObject == 0 || !makeTextTarget(object).item)
        return;
    // setShow fetches the target itself, from the current scene's focus object, so the object
    // passed in is not set again here.
    setShow(true);
    owner().updateClientRect(*this, true);
}

void EffectTextSettingComponent::drawTitle(bool enabled) {
    title_->updateTitle();
    title_->label.textBrush = enabled ? Window::BrushSlot::Text : Window::BrushSlot::TextDisable;
    title_->procPaint();
}

void EffectTextSettingComponent::setTargetObject(const std::shared_ptr<Edit::Object>& object) {
    // A hidden pane takes no target, so it neither keeps an object alive nor writes to one.
    const TextItemTarget target = hidden() ? TextItemTarget{} : makeTextTarget(object);
    if (target.item) {
        editor_->setTarget(target);
        drawTitle(true);
        return;
    }
    if (editor_->clearTarget())
        drawTitle(false);
}

bool EffectTextSettingComponent::clearTarget() {
    return editor_->clearTarget();
}

void EffectTextSettingComponent::refreshTextSetting() {
    editor_->refreshFromItem();
    // The refresh drops a target that has left the scene, and the title then has to follow.
    if (!editor_->hasTarget())
        drawTitle(false);
}

void EffectTextSettingComponent::setShow(bool show) {
    // The base class goes first because setTargetObject below asks hidden() and would otherwise
    // still find the old state.
    WindowClient::setShow(show);
    if (!show) {
        if (clearTarget())
            drawTitle(false);
        return;
    }
    const Edit::SceneHandle& scene = requireEditService().currentScene();
    setTargetObject(scene ? scene->focusObject : nullptr);
}

void EffectTextSettingComponent::onMouseWheel(int32_t x, int32_t y, int32_t delta) {
    const Window::Rect& bar = scrollBar_->fullRect();
    // The scroll bar expects positions relative to itself: with its left edge at 280, x 300
    // becomes 20. This lets the wheel scroll from anywhere in the pane.
    scrollBar_->onMouseWheel(x - bar.x, y - bar.y, delta);
}

void EffectTextSettingComponent::procPaint() {
    if (hidden())
        return;
    // The drawing scope has to live until the controls are painted, so it is held in a named
    // variable.
    auto scope = beginClientDraw();
    fillRectangle(owner().windowResources(window()).brush(Window::BrushSlot::Background));
    paintControls(host_);
}

void EffectTextSettingComponent::procMove() {
    layoutControls(host_);
}

void EffectTextSettingComponent::appendOptionsMenu(Window::BaseMenu& menu) {
    Window::BaseMenu sub(menu, u"オプション");
    const Window::MenuItem item =
        sub.insertItem(u"テキストオブジェクトのフォーカス時にウィンドウを表示",
                       [this] { showWindowFocusTextObject = showWindowFocusTextObject > 0 ? 0 : 1; });
    // The check mark shows the option as it was when the menu was built; the handler changes only
    // the value, and the next menu picks it up.
    item.menu->setItemChecked(item.id, showWindowFocusTextObject > 0);
}

void EffectTextSettingComponent::appendWindowMenu(Window::PopupMenu& menu) {
    appendOptionsMenu(menu);
    WindowClient::appendWindowMenu(menu);
}

void EffectTextSettingComponent::recreateClient() {
    // The new pane starts without a target and takes the current focus object through the
    // setShow(true) that remakeInSlot calls.
    remakeInSlot<EffectTextSettingComponent>(
        "System::Singleton<class Component::EffectTextSettingComponent>::recreateInstance");
}

} // namespace Component
