#pragma once

#include "chat/PeerTable.h"

#include <QColor>
#include <QDialog>

#include <memory>

namespace Ui {
class Form2;
}

// The limited-message dialog "限定メッセージ": one check box per registered peer and the line to
// send. "送信" (also Enter) closes it with QDialog::Accepted, "キャンセル" with
// sonorite::DialogResultNo; Escape does nothing.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Dialog background and the colour of the line typed; check boxes and buttons keep the
    // system colours.
    void SetColors(QColor background, QColor text);

    // Boxes of registered slots are captioned with the peer's name, checked and enabled; the
    // others are disabled, unchecked and without caption, so only registered peers can be chosen.
    void LoadPeers(const PeerTable& peers);

    QString Line() const;
    bool IsChecked(int slot) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::Form2> ui_;
};
