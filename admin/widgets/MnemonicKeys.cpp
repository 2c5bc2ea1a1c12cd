/*
 * A filter on the whole application turns Alt with a letter or digit into a focus move or a button
 * click in the window that got the key. The key becomes a sequence, the window's focus chain is
 * searched for widgets whose marked text gives the same sequence, and the event is consumed when
 * at least one is found. Nothing is remembered between events: the search runs for the shortcut
 * override and again for the press.
 */
#include "admin/widgets/MnemonicKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <optional>

namespace {

// The keypad flag is dropped first, so Alt+5 on the keypad equals Alt+5 on the main row. Shift or
// Ctrl held as well gives nothing.
std::optional<QKeySequence> MnemonicOf(const QKeyEvent& key) {
    Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    bool letter = (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) ||
                  (key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9);
    if (held != Qt::AltModifier || !letter) return std::nullopt;
    return QKeySequence(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(key.key())));
}

// A label without a buddy yields an empty text, whose mnemonic is an empty sequence and so matches
// no key.
QString MarkedText(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->buddy() ? label->text() : QString();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(w)) return box->title();
    return {};
}

bool IsStandardButton(QWidget* w) {
    auto* button = qobject_cast<QAbstractButton*>(w);
    auto* box = button ? qobject_cast<QDialogButtonBox*>(button->parentWidget()) : nullptr;
    return box && box->standardButton(button) != QDialogButtonBox::NoButton;
}

// Menus and toolbars have keys of their own.
bool InBar(QWidget* w) {
    // The walk ends at the first window, after testing it, because a QMenu is a window itself.
    for (QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (qobject_cast<QMenuBar*>(p) || qobject_cast<QToolBar*>(p) || qobject_cast<QMenu*>(p)) return true;
    return false;
}

}  // namespace

CMnemonicKeys::CMnemonicKeys(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

CMnemonicKeys::~CMnemonicKeys() {
    qApp->removeEventFilter(this);
}

QWidget* CMnemonicKeys::FieldOf(QWidget* owner) {
    if (auto* label = qobject_cast<QLabel*>(owner)) return label->buddy();
    // A frame takes no focus itself: its letter goes to its first field.
    if (auto* frame = qobject_cast<QGroupBox*>(owner); frame && !frame->isCheckable()) {
        // The focus chain is a ring through the whole window, so the walk stops on coming back to
        // the frame. A frame with no usable field falls through and is returned itself.
        for (QWidget* w = frame->nextInFocusChain(); w && w != frame; w = w->nextInFocusChain())
            if (frame->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) return w;
    }
    return owner;
}

bool CMnemonicKeys::Presses(QWidget* owner) {
    // A frame's letter only leads into it.
    auto* frame = qobject_cast<QGroupBox*>(owner);
    return qobject_cast<QAbstractButton*>(FieldOf(owner)) && !(frame && !frame->isCheckable());
}

std::vector<QWidget*> CMnemonicKeys::Owners(const QWidget& window, const QKeySequence& key) {
    std::vector<QWidget*> owners;
    auto* start = const_cast<QWidget*>(&window);
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (w->window() != &window || !w->isVisible() || IsStandardButton(w) || InBar(w)) continue;
        QWidget* field = FieldOf(w);
        if (!field || !field->isVisible() || !field->isEnabled()) continue;
        if (QKeySequence::mnemonic(MarkedText(w)) == key) owners.push_back(w);
    }
    return owners;
}

void CMnemonicKeys::Activate(const std::vector<QWidget*>& owners) {
    QWidget* focused = QApplication::focusWidget();
    size_t next = 0;
    // With three owners and the focus on the last, next is (2 + 1) % 3 = 0; a focus elsewhere also
    // starts at 0.
    if (owners.size() > 1) {
        // Letters shared: each press moves the focus on to the next field, pressing none.
        for (size_t i = 0; i < owners.size(); ++i)
            if (FieldOf(owners[i]) == focused) next = (i + 1) % owners.size();
    }
    QWidget* field = FieldOf(owners[next]);
    field->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    if (field->focusPolicy() != Qt::NoFocus) field->setFocus(Qt::ShortcutFocusReason);
    // The cast holds because Presses has just found the same field to be a button.
    if (owners.size() == 1 && Presses(owners[next])) static_cast<QAbstractButton*>(field)->animateClick();
}

bool CMnemonicKeys::eventFilter(QObject* watched, QEvent* event) {
    QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    std::optional<QKeySequence> key = MnemonicOf(*static_cast<QKeyEvent*>(event));
    if (!widget || !key) return false;
    std::vector<QWidget*> owners = Owners(*widget->window(), *key);
    if (owners.empty()) return false;
    // Taken before the shortcuts of the menu bar and of the standard buttons are looked at.
    event->accept();
    // The accepted override makes Qt send the key on as an ordinary press, and that one acts.
    // Acting on both would move the focus twice, back to its start when two fields share a letter.
    if (type == QEvent::KeyPress) Activate(owners);
    return true;
}
