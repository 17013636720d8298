/*
 * Turns a key press in a pane into cursor moves, marks, searches, requests or application
 * commands. Each handler looks at the key, acts on the pane focused at that moment and answers
 * true, or answers false so that the next one is tried. paneKeyHandlers() builds the list in its
 * fixed order and runPaneKeyHandlers() walks it until one accepts. The text of the running quick
 * search is the state that decides most overlaps: while it is not empty, several keys change their
 * meaning.
 */
#include "Corvane/Panes/PaneKeyHandlers.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTypeAhead.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Preferences/Preferences.h"
#include "TransferCore/Commands/KeyEquivalent.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace corvane {
namespace {

namespace Key {
constexpr KeyEquivalent tab = 0x0009;
// backspace() accepts this code as well as deleteBackward; the forward delete key has a code and a
// handler of its own.
constexpr KeyEquivalent backspace = 0x0008;
constexpr KeyEquivalent returnKey = 0x000D;
constexpr KeyEquivalent escape = 0x001B;
constexpr KeyEquivalent space = 0x0020;
constexpr KeyEquivalent deleteBackward = 0x007F;
constexpr KeyEquivalent up = 0xF700;
constexpr KeyEquivalent down = 0xF701;
constexpr KeyEquivalent left = 0xF702;
constexpr KeyEquivalent right = 0xF703;
constexpr KeyEquivalent f3 = 0xF706;
constexpr KeyEquivalent f4 = 0xF707;
constexpr KeyEquivalent f5 = 0xF708;
constexpr KeyEquivalent f6 = 0xF709;
constexpr KeyEquivalent f7 = 0xF70A;
constexpr KeyEquivalent f8 = 0xF70B;
constexpr KeyEquivalent insert = 0xF727;
constexpr KeyEquivalent deleteForward = 0xF728;
constexpr KeyEquivalent home = 0xF729;
constexpr KeyEquivalent end = 0xF72B;
constexpr KeyEquivalent pageUp = 0xF72C;
constexpr KeyEquivalent pageDown = 0xF72D;
} // namespace Key

// The entries a page key moves over outside the brief layout.
constexpr std::int64_t pageRows = 20;

// The modifiers must be this one and no other: Shift with Option does not count as exactly Option.
bool exactly(const PaneKey &key, KeyModifier modifier)
{
    return key.press.modifiers == KeyModifiers{modifier};
}

// Other modifiers may be held too; Shift alone decides whether a move extends the selection.
bool extends(const PaneKey &key)
{
    return key.press.modifiers.contains(KeyModifier::shift);
}

bool searching(const PaneModel &pane)
{
    return !pane.typeAhead().text().empty();
}

ListingSearch::Scope searchScope(const PaneKeyModels &models)
{
    return models.preferences.browsing().searchesAnywhereInName() ? ListingSearch::Scope::anywhere
                                                                  : ListingSearch::Scope::prefix;
}

// The floor of 1 keeps the step from being zero when the view state reports no rows, which would
// leave the arrow and page keys without effect.
std::int64_t briefColumnRows(const PaneModel &pane)
{
    return std::max<std::int64_t>(pane.viewState().briefRows(), 1);
}

bool openOrAttributes(const PaneKeyModels &models, const PaneKey &key)
{
    if (key.press.character != Key::returnKey)
        return false;
    PaneModel &pane = models.sides.focusedPane();
    // Comes before the target check, so Option+Return asks for attributes whatever is selected.
    if (exactly(key, KeyModifier::option)) {
        pane.request(PaneModel::Request::attributes);
        return true;
    }
    if (key.press.modifiers.contains(KeyModifier::command))
        return false;
    // With several targets, or none, Return stays unhandled unless the cursor is on the parent
    // row.
    if (!pane.selection().hasSingleTarget() && !pane.selection().isOnParentRow())
        return false;
    models.commands.perform(AppCommand::openItem);
    return true;
}

bool horizontalMove(const PaneKeyModels &models, const PaneKey &key)
{
    const KeyEquivalent character = key.press.character;
    if (character != Key::left && character != Key::right)
        return false;
    const bool forward = character == Key::right;
    PaneModel &pane = models.sides.focusedPane();
    // Tested before the layout, so Option with an arrow walks the history in the full layout too,
    // where the plain arrows are declined below.
    if (exactly(key, KeyModifier::option)) {
        forward ? pane.navigation().goForward() : pane.navigation().goBack();
        return true;
    }
    std::int64_t step = 0;
    switch (pane.display().viewMode()) {
    case PaneViewMode::full:
        return false;
    case PaneViewMode::brief:
        // One column holds this many entries, so the cursor lands on the same line of the next
        // column: with 24 rows, Right moves it by 24 and Left by -24.
        step = briefColumnRows(pane);
        break;
    case PaneViewMode::thumbnails:
        step = 1;
        break;
    }
    pane.selection().moveCursorBy(forward ? step : -step, extends(key));
    return true;
}

bool verticalMove(const PaneKeyModels &models, const PaneKey &key)
{
    const KeyEquivalent character = key.press.character;
    static constexpr KeyEquivalent keys[] = {Key::up,  Key::down,   Key::home,
                                             Key::end, Key::pageUp, Key::pageDown};
    // Everything but these six keys leaves here, which is why the default case of the switch below
    // can only be Page Down.
    if (std::find(std::begin(keys), std::end(keys), character) == std::end(keys))
        return false;
    PaneModel &pane = models.sides.focusedPane();
    if (exactly(key, KeyModifier::command) && character == Key::pageUp) {
        pane.navigation().goToEnclosingFolder();
        return true;
    }
    if (exactly(key, KeyModifier::command) && character == Key::pageDown) {
        models.commands.perform(AppCommand::openItem);
        return true;
    }
    // During a search the arrows go from match to match instead of from row to row, and Shift does
    // not extend anything.
    if (searching(pane) && (character == Key::up || character == Key::down)) {
        pane.typeAhead().step(character == Key::up ? -1 : 1, searchScope(models));
        return true;
    }
    const bool extend = extends(key);
    // In the thumbnails layout the line above or below is a whole row of tiles away: with 5
    // columns, Down moves by 5 entries. The other layouts move by 1.
    const std::int64_t row =
        pane.display().viewMode() == PaneViewMode::thumbnails ? pane.viewState().thumbnailColumns() : 1;
    // A page is one column in the brief layout and 20 entries elsewhere, thumbnails included,
    // where 5 columns make that 4 lines.
    const std::int64_t page =
        pane.display().viewMode() == PaneViewMode::brief ? briefColumnRows(pane) : pageRows;
    switch (character) {
    case Key::up:
        pane.selection().moveCursorBy(-row, extend);
        break;
    case Key::down:
        pane.selection().moveCursorBy(row, extend);
        break;
    case Key::home:
        pane.selection().moveCursorToFirst(extend);
        break;
    case Key::end:
        pane.selection().moveCursorToLast(extend);
        break;
    case Key::pageUp:
        pane.selection().moveCursorBy(-page, extend);
        break;
    default:
        pane.selection().moveCursorBy(page, extend);
        break;
    }
    return true;
}

bool markWithSpace(const PaneKeyModels &models, const PaneKey &key)
{
    if (key.press.character != Key::space)
        return false;
    PaneModel &pane = models.sides.focusedPane();
    // Declining lets the key travel on to typeAhead(), which appends the space.
    if (searching(pane))
        return false; // the space belongs to the search text
    const auto &preview = models.shortcuts.bindings().binding(AppCommand::preview);
    // A preview bound to the bare space bar takes the key over, and nothing is marked with it
    // then.
    if (preview == KeyBinding{"space", {}}) {
        models.commands.perform(AppCommand::preview);
        return true;
    }
    // Marking a folder measures it, so the marks' total size counts it; pressed again it is measured again.
    const std::optional<RemoteEntry> entry = pane.selection().cursorEntry();
    // The cursor entry was read before this call, so the folder measured below is the one the key
    // was pressed on, wherever the cursor is afterwards.
    pane.marks().markItem();
    if (entry && entry->kind == RemoteEntry::Kind::directory) {
        if (auto path = pane.fullPath(*entry))
            pane.sizes().startMeasuring({{entry->name, std::move(*path)}},
                                        [](const std::string &) { return true; });
    }
    return true;
}

bool markAndMoveDown(const PaneKeyModels &models, const PaneKey &key)
{
    if (key.press.character != Key::insert)
        return false;
    models.sides.focusedPane().marks().markAndMoveDown();
    return true;
}

bool switchPane(const PaneKeyModels &models, const PaneKey &key)
{
    if (key.press.character != Key::tab)
        return false;
    // Tab switches panes only while the user's binding still says so, with the same modifiers. If
    // the command is unbound or moved to another key, Tab is left unhandled here.
    const auto &binding = models.shortcuts.bindings().binding(AppCommand::switchPane);
    if (!binding || keyEquivalentForKeyName(binding->key) != Key::tab ||
        binding->modifiers != key.press.modifiers)
        return false;
    models.sides.setFocusedPaneIsLeft(!models.sides.focusedPaneIsLeft());
    return true;
}

bool deleteForward(const PaneKeyModels &models, const PaneKey &key)
{
    if (key.press.character != Key::deleteForward)
        return false;
    // The registry's deletion asks only when there is something to delete.
    if (key.press.modifiers.empty())
        models.commands.perform(AppCommand::remove);
    else if (exactly(key, KeyModifier::shift))
        models.commands.perform(AppCommand::deletePermanently);
    else
        return false;
    return true;
}

bool selectionKey(const PaneKeyModels &models, const PaneKey &key)
{
    // Goes by the text typed, not the key code, so it does not matter which key or whether Shift
    // was needed to produce the sign.
    if (key.text.size() != 1)
        return false;
    const QChar typed = key.text.front();
    if (typed != u'+' && typed != u'-' && typed != u'*' && typed != u'/')
        return false;
    PaneModel &pane = models.sides.focusedPane();
    // During a search these signs are left to typeAhead(), which adds "-", "*" and "/" to the text
    // but refuses "+".
    if (searching(pane))
        return false;
    // "*" and "/" change the marks at once, while "+" and "-" only record a mask request in the
    // view state.
    if (typed == u'*')
        pane.marks().invertSelection();
    else if (typed == u'/')
        pane.marks().restoreSelection();
    else
        pane.viewState().setMaskRequest(typed == u'+' ? PaneMaskRequest::select : PaneMaskRequest::deselect);
    return true;
}

bool endSearch(const PaneKeyModels &models, const PaneKey &key)
{
    PaneModel &pane = models.sides.focusedPane();
    // Without a search Escape is declined, so it stays available to whoever offered the key.
    if (key.press.character != Key::escape || !searching(pane))
        return false;
    pane.typeAhead().end();
    return true;
}

bool backspace(const PaneKeyModels &models, const PaneKey &key)
{
    if (key.press.character != Key::backspace && key.press.character != Key::deleteBackward)
        return false;
    PaneModel &pane = models.sides.focusedPane();
    // A running search has the first claim on the key, whatever modifiers are held; only a bare
    // press outside a search leaves the folder.
    if (searching(pane)) {
        pane.typeAhead().backspace(searchScope(models));
        return true;
    }
    if (!key.press.modifiers.empty())
        return false;
    pane.navigation().goToEnclosingFolder();
    return true;
}

// Letters and digits start a quick search; punctuation and the space only add to one that runs. "+" is a
// mathematical symbol, so it neither starts nor extends one.
bool startsOrExtendsSearch(char32_t typed, bool searching)
{
    // The mask has a single bit set, for the character's general category, so one test covers all
    // kinds of letters or numbers.
    const auto categories = U_GET_GC_MASK(static_cast<UChar32>(typed));
    if (categories & (U_GC_L_MASK | U_GC_N_MASK))
        return true;
    // The space is a separator, not punctuation, and needs its own test. So "a" then "." gives
    // "a.", while "." on its own starts nothing.
    return searching && ((categories & U_GC_P_MASK) || typed == U' ');
}

bool typeAhead(const PaneKeyModels &models, const PaneKey &key)
{
    // Counted in code points: a character outside the basic plane takes two UTF-16 units but is
    // still one typed character.
    const QList<uint> characters = key.text.toUcs4();
    if (characters.size() != 1)
        return false;
    // Shift is part of ordinary typing; any other modifier makes the press something other than
    // text.
    if (!key.press.modifiers.empty() && !exactly(key, KeyModifier::shift))
        return false;
    PaneModel &pane = models.sides.focusedPane();
    if (!startsOrExtendsSearch(static_cast<char32_t>(characters.front()), searching(pane)))
        return false;
    // The search is given the whole new text, not just the added character: "re" and a typed "a"
    // pass on "rea".
    pane.typeAhead().type(pane.typeAhead().text() + key.text.toStdString(), searchScope(models));
    return true;
}

bool functionKey(const PaneKeyModels &models, const PaneKey &key)
{
    // Off unless the preference is on, and only for bare keys, so combinations such as Shift+F5
    // are never taken here.
    if (!models.preferences.browsing().usesFunctionKeys() || !key.press.modifiers.empty())
        return false;
    PaneModel &pane = models.sides.focusedPane();
    switch (key.press.character) {
    case Key::f3:
        // F3 needs exactly one target and F5, F6 and F8 at least one; otherwise the key is
        // declined. F4 and F7 go ahead without such a check.
        if (!pane.selection().hasSingleTarget())
            return false;
        models.commands.perform(AppCommand::view);
        return true;
    case Key::f4:
        models.commands.perform(AppCommand::edit);
        return true;
    case Key::f5:
    case Key::f6:
        if (!pane.selection().hasTargets())
            return false;
        models.commands.perform(key.press.character == Key::f5 ? AppCommand::copy : AppCommand::move);
        return true;
    case Key::f7:
        // F7 and F8 raise a request on the pane, where the other function keys run a command from
        // the registry.
        pane.request(PaneModel::Request::newFolder);
        return true;
    case Key::f8:
        if (!pane.selection().hasTargets())
            return false;
        pane.request(PaneModel::Request::remove);
        return true;
    default:
        return false;
    }
}

} // namespace

bool runPaneKeyHandlers(const std::vector<PaneKeyHandler> &handlers, const PaneKey &key)
{
    for (const PaneKeyHandler &handler : handlers) {
        // Skips this handler only, not the key: later handlers that accept repeats still see it.
        // Holding Return therefore opens an item once, while holding Down keeps the cursor moving.
        if (key.isAutoRepeat && handler.phases == PaneKeyHandler::Phases::press)
            continue;
        if (handler.handle(key))
            return true;
    }
    return false;
}

std::vector<PaneKeyHandler> paneKeyHandlers(PaneKeyModels models)
{
    using Phases = PaneKeyHandler::Phases;
    using Handle = bool (*)(const PaneKeyModels &, const PaneKey &);
    // The phase sets what a held key does: moving, marking and erasing repeat, while opening,
    // deleting, switching panes and typing happen once per press.
    const std::pair<Phases, Handle> order[] = {
        {Phases::press, openOrAttributes},
        {Phases::pressAndRepeat, horizontalMove},
        {Phases::pressAndRepeat, verticalMove},
        {Phases::pressAndRepeat, markWithSpace},
        {Phases::pressAndRepeat, markAndMoveDown},
        {Phases::press, switchPane},
        {Phases::press, deleteForward},
        {Phases::press, selectionKey},
        {Phases::pressAndRepeat, endSearch},
        {Phases::pressAndRepeat, backspace},
        {Phases::press, typeAhead},
        {Phases::press, functionKey},
    };
    std::vector<PaneKeyHandler> handlers;
    for (const auto &[phases, handle] : order) {
        // Each handler gets its own copy of the models and looks up the focused pane at every key,
        // so one list serves both panes after a switch.
        handlers.push_back({phases, [models, handle](const PaneKey &key) {
                                // An entry renamed in place keeps every key for its field.
                                return !models.sides.focusedPane().viewState().inlineRenameName() &&
                                       handle(models, key);
                            }});
    }
    return handlers;
}

} // namespace corvane
