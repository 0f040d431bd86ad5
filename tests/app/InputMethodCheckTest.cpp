// Whether the session's input method reaches the program, and the status bar's report when not.

#include "app/InputMethodCheck.h"

#include "tests/app/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace testing_support;
using sonorite::InputMethodAdvice;
using sonorite::InputMethodSession;

namespace {

// Lacks the fcitx keys, so the rows about a missing fcitx5 frontend use this list; kWithFcitx is
// the same list with them added.
const QStringList kDebianQt6 = {QStringLiteral("compose"), QStringLiteral("xim"),
                                QStringLiteral("ibus")};
const QStringList kWithFcitx =
    kDebianQt6 + QStringList{QStringLiteral("fcitx"), QStringLiteral("fcitx5")};

// One row of the table: the settings a session is given and the words its advice must contain.
struct Case {
    const char* what;
    // nullopt is a variable that is not set. An empty string is a separate value that must be
    // judged the same way, and the table has a row for it.
    std::optional<QString> qtImModule;
    QString xModifiers;
    QString gtkImModule;
    QStringList keys;
    // Every one of these is in the report; none means no report.
    QStringList reported;
};

// Neighbouring rows often differ in one setting, which then decides the result. fcitx with
// kWithFcitx is silent, but the same settings with kDebianQt6 must name fcitx5-frontend-qt6.
// Likewise "@im=uim" is silent when QT_IM_MODULE is "none" and reported when it is unset or empty.
const Case kCases[] = {
    {"no input method at all", std::nullopt, "", "", kDebianQt6, {}},
    {"IBus set up by im-config", "ibus", "@im=ibus", "ibus", kDebianQt6, {}},
    {"IBus with parameters", "ibus:extra", "@im=ibus", "", kDebianQt6, {}},
    {"fcitx5 with its Qt 6 frontend", "fcitx", "@im=fcitx", "fcitx", kWithFcitx, {}},
    {"compose keys asked for", "compose", "", "", kDebianQt6, {}},
    {"no input method asked for", "none", "@im=uim", "", kDebianQt6, {}},
    {"XMODIFIERS naming none", std::nullopt, "@im=none", "", kDebianQt6, {}},
    {"GTK's own simple context", std::nullopt, "", "simple", kDebianQt6, {}},
    {"uim set up by im-config",
     "uim",
     "@im=uim",
     "uim",
     kDebianQt6,
     {"uim", "im-config -n ibus", "fcitx5", "README"}},
    {"uim over XIM only", std::nullopt, "@im=uim", "", kDebianQt6, {"uim", "im-config -n ibus"}},
    {"XIM asked of Qt", "xim", "@im=kinput2", "", kDebianQt6, {"xim", "im-config -n ibus"}},
    {"XIM with a different case", "XIM", "@im=uim", "", kDebianQt6, {"xim"}},
    {"fcitx5 without its Qt 6 frontend",
     "fcitx",
     "@im=fcitx",
     "fcitx",
     kDebianQt6,
     {"fcitx", "fcitx5-frontend-qt6"}},
    {"fcitx5 over XIM without the frontend",
     std::nullopt,
     "@im=fcitx",
     "",
     kDebianQt6,
     {"fcitx", "fcitx5-frontend-qt6"}},
    {"IBus running, Qt not told",
     std::nullopt,
     "@im=ibus",
     "ibus",
     kDebianQt6,
     {"ibus", "QT_IM_MODULE=ibus", "im-config -n ibus"}},
    {"fcitx5 running, Qt not told",
     std::nullopt,
     "@im=fcitx",
     "fcitx",
     kWithFcitx,
     {"fcitx", "QT_IM_MODULE=fcitx", "im-config -n fcitx5"}},
    {"GTK only names the input method", std::nullopt, "", "uim", kDebianQt6, {"uim"}},
    {"empty QT_IM_MODULE counts as unset", "", "@im=uim", "", kDebianQt6, {"uim"}},
    {"a module Qt cannot load", "scim", "", "", kDebianQt6, {"scim", "im-config -n ibus"}},
};

TEST(InputMethodAdviceTest, ReportsOnlyInputMethodsQtCannotReach) {
    for (const Case& c : kCases) {
        // Adds the row's description to a failure message, since all rows run inside one test.
        SCOPED_TRACE(c.what);
        InputMethodSession session;
        // Without this platform the advice is empty whatever the other settings are, and the rows
        // that expect a report would fail.
        session.platform = QStringLiteral("xcb");
        session.qtImModule = c.qtImModule;
        session.xModifiers = c.xModifiers;
        session.gtkImModule = c.gtkImModule;
        session.contextKeys = c.keys;
        const QString advice = InputMethodAdvice(session);
        // A row without words demands silence. It must skip the checks below, because an empty
        // advice would fail the one for the opening text.
        if (c.reported.isEmpty()) {
            EXPECT_TRUE(advice.isEmpty()) << advice.toStdString();
            continue;
        }
        EXPECT_TRUE(advice.startsWith(QStringLiteral("日本語入力："))) << advice.toStdString();
        for (const QString& part : c.reported) {
            EXPECT_TRUE(advice.contains(part))
                << advice.toStdString() << " lacks " << part.toStdString();
        }
    }
}

// Uses the Qt module, XMODIFIERS and keys of the uim row that is reported under xcb, so the
// platform alone must account for the silence.
TEST(InputMethodAdviceTest, JudgesOnlyX11) {
    InputMethodSession session;
    session.qtImModule = QStringLiteral("uim");
    session.xModifiers = QStringLiteral("@im=uim");
    session.contextKeys = kDebianQt6;
    for (const char* platform : {"wayland", "offscreen", ""}) {
        session.platform = QString::fromLatin1(platform);
        EXPECT_TRUE(InputMethodAdvice(session).isEmpty()) << platform;
    }
}

TEST(InputMethodAdviceTest, ReadsTheSessionFromTheEnvironment) {
    App();
    qputenv("QT_IM_MODULE", "uim");
    qputenv("XMODIFIERS", "@im=uim");
    qputenv("GTK_IM_MODULE", "uim");
    const InputMethodSession session = sonorite::CurrentInputMethodSession();
    // The variables are removed before the first check, because a failed ASSERT returns at once
    // and would leave them set for the tests that follow.
    qunsetenv("QT_IM_MODULE");
    qunsetenv("XMODIFIERS");
    qunsetenv("GTK_IM_MODULE");
    EXPECT_EQ(session.platform, QStringLiteral("offscreen"));
    ASSERT_TRUE(session.qtImModule.has_value());
    EXPECT_EQ(*session.qtImModule, QStringLiteral("uim"));
    EXPECT_EQ(session.xModifiers, QStringLiteral("@im=uim"));
    EXPECT_EQ(session.gtkImModule, QStringLiteral("uim"));
    // Every Qt 6 on Linux ships the compose-key context; its keys come from the plugin files.
    EXPECT_TRUE(session.contextKeys.contains(QStringLiteral("compose")))
        << session.contextKeys.join(QLatin1Char(' ')).toStdString();
    // With the variable gone again, the result must be nullopt and not an empty string.
    EXPECT_FALSE(sonorite::CurrentInputMethodSession().qtImModule.has_value());
}

TEST(InputMethodWindowTest, StatusBarSaysWhyJapaneseCannotBeTyped) {
    WindowFixture fixture;
    const QString before = fixture.Form().StatusText();
    InputMethodSession session;
    session.platform = QStringLiteral("xcb");
    // qtImModule stays nullopt, so XMODIFIERS alone asks for uim, as in the table's row for uim
    // over XIM only.
    session.xModifiers = QStringLiteral("@im=uim");
    session.contextKeys = kDebianQt6;
    fixture.Form().ReportInputMethod(session);
    EXPECT_EQ(fixture.Form().StatusText(), InputMethodAdvice(session));
    // Needed beside the comparison above, which would also pass if the advice and the status text
    // were both empty.
    EXPECT_NE(fixture.Form().StatusText(), before);
}

TEST(InputMethodWindowTest, StatusBarStaysWhenTheInputMethodWorks) {
    WindowFixture fixture;
    const QString before = fixture.Form().StatusText();
    InputMethodSession session;
    session.platform = QStringLiteral("xcb");
    session.qtImModule = QStringLiteral("ibus");
    session.xModifiers = QStringLiteral("@im=ibus");
    // The list contains "ibus", the module asked for, so there is nothing to report and the status
    // text must stay as it was.
    session.contextKeys = kDebianQt6;
    fixture.Form().ReportInputMethod(session);
    EXPECT_EQ(fixture.Form().StatusText(), before);
}

} // namespace
