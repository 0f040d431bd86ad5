/*
 * Builds the game system submenu, the command list entry and the status bar label, and keeps them
 * all showing the same system. Menu clicks, the stored setting and the initial default all go
 * through Choose, which records the system and updates the menu mark, the label and the list
 * window if it is open. Menu actions run through the supplied runner, so an error thrown in them
 * does not reach the event loop.
 */
#include "app/GameSystemControls.h"

#include "gui/DiceCommandHelpWindow.h"
#include "gui/ElidedLabel.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QStatusBar>

namespace sonorite {

GameSystemControls::GameSystemControls(QMenu* settingsMenu, QStatusBar* statusBar, QWidget* window,
                                       CommandRunner run)
    : QObject(window), window_(window), run_(std::move(run)) {
    // Before the last separator and the version item, after the dice-command switch.
    QAction* before = nullptr;
    // Searched from the end to find the last separator. If there is none, `before` stays null and
    // Qt appends the new entries at the end of the menu.
    const QList<QAction*> actions = settingsMenu->actions();
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        if (actions[i]->isSeparator()) {
            before = actions[i];
            break;
        }
    }
    auto* menu = new QMenu(QStringLiteral("ゲームシステム"), settingsMenu);
    menu->setObjectName(QStringLiteral("GameSystem1"));
    settingsMenu->insertMenu(before, menu);
    items_ = new QActionGroup(this);
    items_->setExclusive(true);
    for (const GameSystemInfo& info : GameSystems()) {
        QAction* item = menu->addAction(QString::fromUtf8(info.name));
        item->setObjectName(QStringLiteral("GameSystem_") + QString::fromUtf8(info.id));
        item->setCheckable(true);
        items_->addAction(item);
        itemOf_[info.system] = item;
        // A copy of the value for the lambda, which runs long after the loop's reference has gone.
        const GameSystem system = info.system;
        // Connected to triggered, which setChecked does not emit, so the setChecked call in Choose
        // cannot start Choose again.
        connect(item, &QAction::triggered, this,
                [this, system] { run_([this, system] { Choose(system); }); });
    }
    QAction* list = new QAction(QStringLiteral("ダイスコマンドの一覧"), settingsMenu);
    list->setObjectName(QStringLiteral("DiceCommandList1"));
    // Inserted before the same separator as the submenu, which places it directly after the
    // submenu.
    settingsMenu->insertAction(before, list);
    connect(list, &QAction::triggered, this, [this] { run_([this] { ShowCommandList(); }); });

    // Permanent: messages in the status bar never hide it, so nobody rolls under the wrong rules.
    nameLabel_ = new ElidedLabel(statusBar);
    nameLabel_->setObjectName(QStringLiteral("GameSystemName"));
    statusBar->addPermanentWidget(nameLabel_);
    // Must come last, because Choose uses the item table and the label made above.
    Choose(GameSystem::DiceBot);
}

std::string GameSystemControls::CurrentId() const {
    return std::string(GameSystemInfoOf(current_).id);
}

void GameSystemControls::ApplySetting(const std::optional<std::string>& id) {
    // A missing setting and an id that matches no system both end in the DiceBot default.
    const auto system = id ? GameSystemFromId(*id) : std::nullopt;
    Choose(system.value_or(GameSystem::DiceBot));
}

void GameSystemControls::Choose(GameSystem system) {
    current_ = system;
    // The group is exclusive, so checking this item unchecks the previous one.
    itemOf_.at(system)->setChecked(true);
    const QString name = QString::fromUtf8(GameSystemInfoOf(system).name);
    nameLabel_->setText(name);
    nameLabel_->setToolTip(QStringLiteral("ゲームシステム: ") + name);
    if (list_) {
        list_->ShowSystem(system);
    }
}

void GameSystemControls::ShowCommandList() {
    if (!list_) {
        list_ = new DiceCommandHelpWindow(window_);
        // Closing destroys the window, so list_ has to test false afterwards for the next call to
        // build a new one. While it is open, the same window is reused and keeps its position.
        list_->setAttribute(Qt::WA_DeleteOnClose);
        // Over the window it belongs to, wherever that is on the screen.
        list_->move(window_->geometry().center() - list_->rect().center());
    }
    // Needed for a new window, which has not been told the current system by Choose.
    list_->ShowSystem(current_);
    list_->show();
    list_->raise();
    list_->activateWindow();
}

} // namespace sonorite
