#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;

namespace sonorite {

// The input dialog of a narration line: caption "語り", prompt "入力してください", one line of at
// most 255 characters starting empty; "OK" (Enter) and "キャンセル" (Escape).
class NarrationDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxLength = 255;

    explicit NarrationDialog(QWidget* parent = nullptr);

    QString Text() const;

private:
    QLineEdit* edit_;
};

// Asks for a narration line modally; nothing when the dialog is cancelled or closed.
std::optional<QString> AskNarration(QWidget* parent);

} // namespace sonorite
