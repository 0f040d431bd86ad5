#pragma once

#include "app/CommandRunner.h"
#include "dice/GameSystem.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <optional>
#include <string>

class QAction;
class QActionGroup;
class QMenu;
class QStatusBar;
class QWidget;

namespace sonorite {

class DiceCommandHelpWindow;
class ElidedLabel;

// The game system the chat line rolls under: "環境設定 → ゲームシステム" with one item per
// system, the chosen system's name in the status bar's permanent part, and "ダイスコマンドの一覧"
// opening the list of its commands beside the window.
class GameSystemControls : public QObject {
    Q_OBJECT

public:
    // Adds the items to `settingsMenu` and the name to `statusBar`; `window` owns the list.
    // The menu commands run through `run`.
    GameSystemControls(QMenu* settingsMenu, QStatusBar* statusBar, QWidget* window,
                       CommandRunner run);

    GameSystem Current() const { return current_; }
    // The identifier written to set.ini.
    std::string CurrentId() const;
    // From set.ini: an unknown or missing identifier chooses the default (DiceBot).
    void ApplySetting(const std::optional<std::string>& id);
    void Choose(GameSystem system);
    void ShowCommandList();
    // The name in the status bar.
    ElidedLabel* NameLabel() const { return nameLabel_; }

private:
    GameSystem current_ = GameSystem::DiceBot;
    QWidget* window_;
    CommandRunner run_;
    ElidedLabel* nameLabel_ = nullptr;
    QActionGroup* items_ = nullptr;
    std::map<GameSystem, QAction*> itemOf_;
    QPointer<DiceCommandHelpWindow> list_;
};

} // namespace sonorite
