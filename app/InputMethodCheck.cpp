#include "app/InputMethodCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

namespace sonorite {

namespace {

const QString kReadme = QStringLiteral("（README「日本語入力」）");

QString Environment(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

// "@im=uim" -> "uim"; nothing when XMODIFIERS names no input method.
QString XInputMethod(const QString& modifiers) {
    const qsizetype at = modifiers.indexOf(QStringLiteral("@im="));
    if (at < 0) {
        return {};
    }
    const QString name = modifiers.mid(at + 4).section(QLatin1Char('@'), 0, 0).trimmed().toLower();
    return name == QLatin1String("none") ? QString() : name;
}

// The Qt input context that serves an input method, and the im-config choice that sets it up.
struct QtFrontend {
    QString key;
    QString imConfig;
};

std::optional<QtFrontend> FrontendFor(const QString& inputMethod) {
    if (inputMethod == QLatin1String("ibus")) {
        return QtFrontend{QStringLiteral("ibus"), QStringLiteral("ibus")};
    }
    if (inputMethod == QLatin1String("fcitx") || inputMethod == QLatin1String("fcitx5")) {
        return QtFrontend{QStringLiteral("fcitx"), QStringLiteral("fcitx5")};
    }
    return std::nullopt;
}

QString Unusable(const QString& inputMethod) {
    return QStringLiteral("日本語入力：%1 はこのプログラムでは使えません。"
                          "im-config -n ibus か im-config -n fcitx5 で切り替えてください")
               .arg(inputMethod) +
           kReadme;
}

QString FcitxFrontendMissing(const QString& inputMethod) {
    return QStringLiteral("日本語入力：%1 を使うには fcitx5-frontend-qt6 を入れてください")
               .arg(inputMethod) +
           kReadme;
}

} // namespace

InputMethodSession CurrentInputMethodSession() {
    InputMethodSession session;
    session.platform = QGuiApplication::platformName();
    if (qEnvironmentVariableIsSet("QT_IM_MODULE")) {
        session.qtImModule = Environment("QT_IM_MODULE");
    }
    session.xModifiers = Environment("XMODIFIERS");
    session.gtkImModule = Environment("GTK_IM_MODULE");
    // The keys each plugin declares, read from its metadata without loading it.
    for (const QString& folder : QCoreApplication::libraryPaths()) {
        const QDir plugins(folder + QStringLiteral("/platforminputcontexts"));
        for (const QString& file : plugins.entryList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(plugins.filePath(file)).metaData();
            for (const auto key : meta.value(QStringLiteral("MetaData"))
                                      .toObject()
                                      .value(QStringLiteral("Keys"))
                                      .toArray()) {
                const QString name = key.toString().toLower();
                if (!name.isEmpty() && !session.contextKeys.contains(name)) {
                    session.contextKeys.append(name);
                }
            }
        }
    }
    return session;
}

QString InputMethodAdvice(const InputMethodSession& session) {
    // Only X11 is judged here; elsewhere Qt has input paths of its own (Wayland's text input).
    if (session.platform != QLatin1String("xcb")) {
        return {};
    }
    // QT_IM_MODULE may carry parameters after a colon ("ibus:…").
    const QString requested =
        session.qtImModule.value_or(QString()).section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    if (!requested.isEmpty()) {
        if (requested == QLatin1String("none") || requested == QLatin1String("compose")) {
            return {}; // asked for no input method
        }
        // Qt 6 has no XIM client: its "xim" is only the compose-key handling.
        if (requested != QLatin1String("xim") && session.contextKeys.contains(requested)) {
            return {};
        }
        const std::optional<QtFrontend> frontend = FrontendFor(requested);
        if (frontend && frontend->key == QLatin1String("fcitx")) {
            return FcitxFrontendMissing(requested);
        }
        return Unusable(requested);
    }
    // Nothing asked of Qt: it handles only compose keys, whatever input method the session runs
    // for other programs.
    QString running = XInputMethod(session.xModifiers);
    if (running.isEmpty()) {
        running = session.gtkImModule.trimmed().toLower();
        if (running == QLatin1String("xim") || running == QLatin1String("simple") ||
            running == QLatin1String("none") || running == QLatin1String("gtk-im-context-simple")) {
            running.clear();
        }
    }
    if (running.isEmpty()) {
        return {};
    }
    const std::optional<QtFrontend> frontend = FrontendFor(running);
    if (!frontend) {
        return Unusable(running);
    }
    if (!session.contextKeys.contains(frontend->key)) {
        return frontend->key == QLatin1String("fcitx") ? FcitxFrontendMissing(running)
                                                       : Unusable(running);
    }
    return QStringLiteral("日本語入力：%1 を使うには QT_IM_MODULE=%2 が要ります。"
                          "im-config -n %3 で設定してください")
               .arg(running, frontend->key, frontend->imConfig) +
           kReadme;
}

} // namespace sonorite
