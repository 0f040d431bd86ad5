// How the main window looks (the design's fonts, the log's palette, the status bar) and which
// handler each control runs.

#include "ui_MainForm.h"

#include "app/GameSystemControls.h"
#include "app/MainForm.h"
#include "gui/ClickableLabel.h"
#include "gui/DesignFont.h"
#include "gui/ElidedLabel.h"
#include "gui/LogView.h"
#include "gui/MessageBoxes.h"

#include <QLabel>
#include <QMenu>
#include <QStatusBar>

void TMainForm::ApplyDesignLook() {
    setWindowTitle(sonorite::ProductName());
    setFont(sonorite::DesignFont(13, false));
    const QFont labelFont = sonorite::DesignFont(13, true);
    for (QLabel* label : {ui->Label1, ui->Label3, ui->Label4, static_cast<QLabel*>(ui->Label5),
                          static_cast<QLabel*>(ui->Label6), static_cast<QLabel*>(ui->Label7),
                          static_cast<QLabel*>(ui->Label9)}) {
        label->setFont(labelFont);
    }
    for (QLabel* command : {ui->Label5, ui->Label6, ui->Label7, ui->Label9}) {
        command->setCursor(Qt::PointingHandCursor);
    }
    ui->EInput->installEventFilter(this);

    // Name the separators of the menus, as every item has a name.
    const char* fileSeparators[] = {"N17"};
    const char* settingsSeparators[] = {"N19", "N18", "N1", "N9"};
    int index = 0;
    for (QAction* action : ui->File1->actions()) {
        if (action->isSeparator() && index < 1)
            action->setObjectName(fileSeparators[index++]);
    }
    index = 0;
    for (QAction* action : ui->Font1->actions()) {
        if (action->isSeparator() && index < 4)
            action->setObjectName(settingsSeparators[index++]);
    }

    // The log: read-only rich text, selectable, selection kept visible without the focus.
    QTextEdit* log = ui->RichEdit1;
    log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    log->document()->setDefaultFont(sonorite::DesignFont(13, false));
    log->setUndoRedoEnabled(false);
    QPalette logPalette = log->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        logPalette.setColor(QPalette::Inactive, role, logPalette.color(QPalette::Active, role));
    }
    log->setPalette(logPalette);
    log->addAction(ui->Copy1);

    statusText_ = new sonorite::ElidedLabel(ui->StatusBar1);
    statusText_->setText(sonorite::ProductName());
    statusText_->setObjectName(QStringLiteral("StatusText"));
    // Peer names are shown as typed (plain text), and a long report ends in "…" at its room's
    // edge instead of widening the window.
    statusText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui->StatusBar1->addWidget(statusText_, 1);
    CreateReachIndicator();
    ui->StatusBar1->setFixedHeight(19);
    gameSystem_ = new sonorite::GameSystemControls(
        ui->Font1, ui->StatusBar1, this,
        [this](const std::function<void()>& command) { RunCommand(command); });

    // Client area 585 x 445 below the menu bar.
    resize(585, 445 + ui->MainMenu1->sizeHint().height());
    ui->EInput->setFocus();

    log_ = std::make_unique<sonorite::LogView>(log, options_.LogLengthLimit);
    SetDesignColors();
}

void TMainForm::ConnectCommands() {
    auto bind = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
    };
    bind(ui->Label5, &sonorite::ClickableLabel::clicked, &TMainForm::Label5Click);
    bind(ui->Label6, &sonorite::ClickableLabel::clicked, &TMainForm::Label6Click);
    bind(ui->Label7, &sonorite::ClickableLabel::clicked, &TMainForm::Label7Click);
    bind(ui->Label9, &sonorite::ClickableLabel::clicked, &TMainForm::Label9Click);
    bind(ui->N11, &QAction::triggered, &TMainForm::N11Click);
    bind(ui->N7, &QAction::triggered, &TMainForm::N7Click);
    bind(ui->N8, &QAction::triggered, &TMainForm::N8Click);
    bind(ui->N3, &QAction::triggered, &TMainForm::N2Click);
    bind(ui->N6, &QAction::triggered, &TMainForm::N6Click);
    bind(ui->Copy1, &QAction::triggered, &TMainForm::Copy1Click);
    bind(ui->IP1, &QAction::triggered, &TMainForm::IP1Click);
    bind(ui->About1, &QAction::triggered, &TMainForm::About1Click);
    bind(ui->N10, &QAction::triggered, &TMainForm::N10Click);
    bind(ui->N12, &QAction::triggered, &TMainForm::N12Click);
    bind(ui->N13, &QAction::triggered, &TMainForm::N13Click);
    bind(ui->N15, &QAction::triggered, &TMainForm::N15Click);
    bind(ui->N4, &QAction::triggered, &TMainForm::N4Click);
    bind(ui->N5, &QAction::triggered, &TMainForm::N5Click);
    bind(ui->N21, &QAction::triggered, &TMainForm::N21Click);
    bind(ui->N22, &QAction::triggered, &TMainForm::N22Click);
    bind(ui->HtmlLog1, &QAction::triggered, &TMainForm::HtmlLog1Click);
    bind(ui->SpeakerColors1, &QAction::triggered, &TMainForm::SpeakerColors1Click);
    bind(ui->Router1, &QAction::triggered, &TMainForm::Router1Click);
    bind(ui->Ipv61, &QAction::triggered, &TMainForm::Ipv61Click);
    bind(ui->DiceCommand1, &QAction::triggered, &TMainForm::DiceCommand1Click);
    connect(ui->RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        RunCommand([&] {
            QMenu menu(this);
            menu.setObjectName(QStringLiteral("PopupMenu1"));
            menu.addAction(ui->Copy1);
            menu.exec(ui->RichEdit1->mapToGlobal(at));
        });
    });
}
