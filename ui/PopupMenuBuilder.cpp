/*
 * Collects item records and turns them into a Qt menu when asked. Build and TrackPopup both rely
 * on AddTo, which translates the flag bits into action properties and stores the command id in
 * each action, where CommandOf finds it again after the user's choice.
 */
#include "ui/PopupMenuBuilder.h"

#include <QActionGroup>
#include <QMenu>

#include "ui/CoolMenuManager.h"
#include "ui/MenuFlags.h"

void CPopupMenuBuilder::AddTail(int32_t command, int32_t stringId, int32_t flags, std::string text) {
    m_items.push_back({command, stringId, flags, std::move(text)});
}

std::unique_ptr<QMenu> CPopupMenuBuilder::Build(QWidget* parent) const {
    auto menu = std::make_unique<QMenu>(parent);
    AddTo(*menu);
    return menu;
}

void CPopupMenuBuilder::AddTo(QMenu& menu) const {
    // The radio items of one call share this group, even across separators, so at most one stays
    // checked.
    QActionGroup* radios = nullptr;
    for (const CPopupMenuItem& item : m_items) {
        if (item.IsSeparator() || (static_cast<uint32_t>(item.flags) & menuflags::kSeparator)) {
            menu.addSeparator();
            continue;
        }
        uint32_t flags = static_cast<uint32_t>(item.flags);
        // Only the exact value is translated, 0x80000000 becoming 0x0208; combined with other bits
        // it is not.
        if (flags == menuflags::kRadioChecked) flags = menuflags::kRadioCheck | menuflags::kChecked;
        QAction* action = menu.addAction(QString::fromStdString(item.GetText()));
        action->setData(item.command);
        action->setEnabled(!(flags & (menuflags::kGrayed | menuflags::kDisabled)));
        if (flags & (menuflags::kChecked | menuflags::kRadioCheck)) {
            action->setCheckable(true);
            action->setChecked(flags & menuflags::kChecked);
        }
        if (flags & menuflags::kRadioCheck) {
            // An exclusive group is what makes the style draw the radio bullet instead of a tick.
            if (!radios) radios = new QActionGroup(&menu);
            radios->addAction(action);
        }
        if (flags & menuflags::kDefault) menu.setDefaultAction(action);
    }
}

int32_t CPopupMenuBuilder::TrackPopup(QWidget* owner, const QPoint& at,
                                      const CCoolMenuManager* manager) const {
    std::unique_ptr<QMenu> menu = Build(owner);
    if (manager) manager->Decorate(*menu);
    // The command is read while the menu still exists, since the menu owns the chosen action and
    // is destroyed on return.
    return CommandOf(menu->exec(at));
}

int32_t CommandOf(const QAction* action) {
    return action ? action->data().toInt() : 0;
}
