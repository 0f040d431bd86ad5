/*
 * Builds a small modal dialog around one line edit and hands back what was typed; AskNarration
 * runs it and reads the text only after it was accepted.
 */
#include "gui/NarrationDialog.h"

#include "gui/DesignFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sonorite {

NarrationDialog::NarrationDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      edit_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("語り"));
    setFont(DesignFont(12, false));

    auto* prompt = new QLabel(QStringLiteral("入力してください"), this);
    edit_->setMaxLength(MaxLength);
    edit_->setMinimumWidth(240);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(edit_);
    layout->addLayout(buttons);
    // Holds the dialog at the layout's size hint, so the user cannot resize it and the field's 240
    // pixels set its least width.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    edit_->setFocus();
}

QString NarrationDialog::Text() const {
    return edit_->text();
}

// OK on an empty field gives an empty string, which a caller must tell apart from nullopt.
std::optional<QString> AskNarration(QWidget* parent) {
    NarrationDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Text();
}

} // namespace sonorite
