#pragma once

#include "chat/PeerTable.h"

#include <QColor>
#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class Form1;
}

// The peer registration dialog "相手ＩＰアドレスの設定": five rows of a check box, a name and an
// address. "ＯＫ" closes it with QDialog::Accepted, "キャンセル" with sonorite::DialogResultNo.
// Neither Enter nor Escape closes it from an edit field.
class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Dialog background; text of labels, check boxes and edit fields; colour of the conversion
    // command. The buttons keep the system colours.
    void SetColors(QColor background, QColor text, QColor command);

    // Rows 1 to PeerCount show the registered peers, checked; the other rows stay empty.
    void LoadPeers(const PeerTable& peers);

    // The checked rows in row order, whatever their fields hold; unchecked rows are dropped.
    PeerTable TakenPeers() const;

    // Shows the dialog modally: the rows taken when it closes with "ＯＫ", nothing otherwise.
    std::optional<PeerTable> AskPeers();

public slots:
    // Converts full-width digits and full stops in the five address fields.
    void Label3Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::Form1> ui_;
};
