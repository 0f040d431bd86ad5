#include "gui/TForm2.h"

#include "ui_Form2.h"

#include "gui/DesignFont.h"
#include "gui/DialogResults.h"
#include "gui/FontColor.h"

#include <QKeyEvent>

#include <array>

namespace {

std::array<QCheckBox*, PeerSlotCount> BoxesOf(const Ui::Form2& ui) {
    return {ui.CheckBox1, ui.CheckBox2, ui.CheckBox3, ui.CheckBox4, ui.CheckBox5};
}

} // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::Form2>()) {
    ui_->setupUi(this);
    // The .ui format cannot hold a font with fallback families, so the fonts are set here.
    setFont(sonorite::DesignFont(12, false));
    for (QCheckBox* box : BoxesOf(*ui_)) {
        box->setFont(sonorite::DesignFont(13, true));
    }
    ui_->Button1->setFont(sonorite::DesignFont(12, false));
    ui_->Button2->setFont(sonorite::DesignFont(12, false));

    connect(ui_->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(sonorite::DialogResultNo); });

    // A fixed place on the screen; moving first also keeps QDialog from centring it on show.
    move(192, 107);
}

TForm2::~TForm2() = default;

void TForm2::SetColors(QColor background, QColor text) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);

    sonorite::SetFontColor(ui_->Edit1, QPalette::Text, text);
}

void TForm2::LoadPeers(const PeerTable& peers) {
    const auto boxes = BoxesOf(*ui_);
    for (int i = 0; i < PeerSlotCount; ++i) {
        const bool registered = i < peers.PeerCount;
        boxes[i]->setChecked(registered);
        // "&" would mark a shortcut key instead of showing in the name.
        boxes[i]->setText(registered
                              ? QString(peers.PeerName[i]).replace(u'&', QStringLiteral("&&"))
                              : QString());
        boxes[i]->setEnabled(registered);
    }
}

QString TForm2::Line() const {
    return ui_->Edit1->text();
}

bool TForm2::IsChecked(int slot) const {
    if (slot < 0 || slot >= PeerSlotCount) {
        return false;
    }
    return BoxesOf(*ui_)[slot]->isChecked();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // No cancel button: only "キャンセル" itself cancels.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
