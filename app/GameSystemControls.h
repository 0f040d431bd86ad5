#pragma once

#include "dice/GameSystem.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <optional>
#include <string>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QStatusBar;
class QWidget;

namespace sonorite {
class DiceCommandHelpWindow;
}

// The game system the chat line rolls under: "環境設定 → ゲームシステム" with one item per
// system, the chosen system's name in the status bar's permanent part, and "ダイスコマンドの一覧"
// opening the list of its commands beside the window.
class GameSystemControls : public QObject {
    Q_OBJECT

public:
    // Adds the items to `settingsMenu` and the name to `statusBar`; `window` owns the list.
    GameSystemControls(QMenu* settingsMenu, QStatusBar* statusBar, QWidget* window);

    sonorite::GameSystem Current() const { return current_; }
    // The identifier written to set.ini.
    std::string CurrentId() const;
    // From set.ini: an unknown or missing identifier chooses the default (DiceBot).
    void ApplySetting(const std::optional<std::string>& id);
    void Choose(sonorite::GameSystem system);
    void ShowCommandList();

private:
    sonorite::GameSystem current_ = sonorite::GameSystem::DiceBot;
    QWidget* window_;
    QLabel* nameLabel_ = nullptr;
    QActionGroup* items_ = nullptr;
    std::map<sonorite::GameSystem, QAction*> itemOf_;
    QPointer<sonorite::DiceCommandHelpWindow> list_;
};
