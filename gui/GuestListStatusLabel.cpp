#include "gui/GuestListStatusLabel.h"

#include "gui/PlainToolTip.h"

namespace sonorite {

GuestListStatusLabel::GuestListStatusLabel(QWidget* parent) : ElidedLabel(parent) {
    setObjectName(QStringLiteral("GuestListStatus"));
    // Addresses come from the network: never markup (an ElidedLabel shows plain text).
    Compose();
}

void GuestListStatusLabel::SetGuestListOn(bool on) {
    on_ = on;
    Compose();
}

void GuestListStatusLabel::SetNotListening(int port) {
    portTaken_ = port;
    Compose();
}

void GuestListStatusLabel::SetRefused(long unregistered, const QString& lastUnregistered,
                                      long flooding, const QString& lastFlooding) {
    unregistered_ = unregistered;
    lastUnregistered_ = lastUnregistered;
    flooding_ = flooding;
    lastFlooding_ = lastFlooding;
    Compose();
}

void GuestListStatusLabel::Compose() {
    QStringList parts;
    if (portTaken_ != 0) {
        parts
            << QStringLiteral("受信できません（ポート%1は他のプログラムが使用中）").arg(portTaken_);
    } else {
        parts << (on_ ? QStringLiteral("登録したアドレスからのみ受信")
                      : QStringLiteral("すべてのアドレスから受信"));
    }
    if (unregistered_ > 0) {
        parts << QStringLiteral("未登録のアドレスから%1件を拒否（%2）")
                     .arg(unregistered_)
                     .arg(lastUnregistered_);
    }
    if (flooding_ > 0) {
        parts << QStringLiteral("送信が多すぎるアドレスから%1件を拒否（%2）")
                     .arg(flooding_)
                     .arg(lastFlooding_);
    }
    const QString text = parts.join(QStringLiteral("　"));
    setText(text);
    setToolTip(PlainToolTip(text));
}

} // namespace sonorite
