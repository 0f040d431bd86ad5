/*
 * Lets the user edit the peer table in rows of widgets and hands back a new table. LoadPeers fills
 * the rows; AskPeers runs the dialog and, once it is accepted, collects the checked rows through
 * TakenPeers. The widgets are the only store, so edits stay in them until the next LoadPeers, even
 * after a cancel.
 */
#include "gui/TForm1.h"

#include "ui_Form1.h"

#include "chat/HalfWidthDigits.h"
#include "gui/DesignFont.h"
#include "gui/DialogResults.h"
#include "gui/FontColor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

#include <array>

namespace {

struct Row {
    QCheckBox* box;
    QLineEdit* name;
    QLineEdit* address;
};

// Gives the form's numbered widgets as rows in slot order. The pointers are borrowed from the
// form, and a larger PeerSlotCount without more entries here would leave rows of null pointers.
std::array<Row, PeerSlotCount> RowsOf(const Ui::Form1& ui) {
    return {{{ui.CheckBox1, ui.Edit1, ui.Edit2},
             {ui.CheckBox2, ui.Edit3, ui.Edit4},
             {ui.CheckBox3, ui.Edit5, ui.Edit6},
             {ui.CheckBox4, ui.Edit7, ui.Edit8},
             {ui.CheckBox5, ui.Edit9, ui.Edit10}}};
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::Form1>()) {
    ui_->setupUi(this);
    // The .ui format cannot hold a font with fallback families, so the fonts are set here.
    setFont(sonorite::DesignFont(13, true));
    ui_->Label3->setFont(sonorite::DesignFont(12, true));
    ui_->Button1->setFont(sonorite::DesignFont(12, false));
    ui_->Button2->setFont(sonorite::DesignFont(12, false));

    connect(ui_->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(sonorite::DialogResultNo); });
    connect(ui_->Label3, &sonorite::ClickableLabel::clicked, this, &TForm1::Label3Click);
    // The dialog opens on the first stop of its tab order.
    ui_->Button1->setFocus();

    // Centres on the whole screen of the parent, or on the primary one without a parent; with no
    // screen the dialog is not moved.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect placed(QPoint(0, 0), size());
        placed.moveCenter(screen->geometry().center());
        move(placed.topLeft());
    }
}

TForm1::~TForm1() = default;

void TForm1::SetColors(QColor background, QColor text, QColor command) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    sonorite::SetFontColor(this, QPalette::WindowText, text);
    sonorite::SetFontColor(this, QPalette::Text, text);
    sonorite::SetFontColor(ui_->Label3, QPalette::WindowText, command);
}

void TForm1::LoadPeers(const PeerTable& peers) {
    const auto rows = RowsOf(*ui_);
    for (int k = 0; k < PeerSlotCount; ++k) {
        // Rows from PeerCount on are cleared, so nothing of an earlier table remains.
        const bool registered = k < peers.PeerCount;
        rows[k].box->setChecked(registered);
        rows[k].name->setText(registered ? peers.PeerName[k] : QString());
        rows[k].address->setText(registered ? peers.PeerAddress[k] : QString());
    }
}

PeerTable TForm1::TakenPeers() const {
    PeerTable peers;
    for (const Row& row : RowsOf(*ui_)) {
        if (row.box->isChecked()) {
            // PeerCount is also the next free slot, which closes gaps: with only rows 1 and 3
            // checked, row 3 lands in slot 1 and the count ends at 2.
            peers.PeerName[peers.PeerCount] = row.name->text();
            peers.PeerAddress[peers.PeerCount] = row.address->text();
            ++peers.PeerCount;
        }
    }
    return peers;
}

std::optional<PeerTable> TForm1::AskPeers() {
    if (exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return TakenPeers();
}

void TForm1::Label3Click() {
    for (const Row& row : RowsOf(*ui_)) {
        const QString converted = ToHalfWidthDigits(row.address->text());
        // Setting a text clears the field's undo history and moves its cursor, so unchanged fields
        // are left alone.
        if (converted != row.address->text()) {
            row.address->setText(converted);
        }
    }
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // No cancel button: only "キャンセル" itself cancels.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // No default button either, but a focused button still answers Enter.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        }
        // Not passed on, since QDialog would answer Enter by clicking a default button if it had
        // one.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
