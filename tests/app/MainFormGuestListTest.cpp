// The guest list in the window: the switch and its default, the status note of what was turned
// away, the copy command, registration through the dialog, and the flood limit.

#include "gui/GuestListStatusLabel.h"
#include "gui/ReachIndicator.h"
#include "settings/ProfileFile.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/LoopbackWindow.h"
#include "transport/IpAddress.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testing_support;

namespace {

QAction* Item(WindowFixture& window, const char* name) {
    return window.Form().findChild<QAction*>(QString::fromLatin1(name));
}

QString Note(WindowFixture& window) {
    return window.Form().findChild<QLabel*>(QStringLiteral("GuestListStatus"))->text();
}

// Posts one message from the loopback address `from` to the window, as a peer on that address
// would; true when it was acknowledged.
bool PostFrom(const char* from, int port, const std::string& text) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    char length[5];
    std::snprintf(length, sizeof length, "%.4d", static_cast<int>(text.size()));
    const std::string frame = "0004peer" + std::string(length) + text;
    std::string answer;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
        send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {
        char buffer[16];
        pollfd watched{fd, POLLIN, 0};
        while (answer.size() < 16 && poll(&watched, 1, 5000) > 0) {
            const ssize_t got = recv(fd, buffer, 16 - answer.size(), 0);
            if (got <= 0) {
                break;
            }
            answer.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return answer == "OK              ";
}

// 127.0.0.1 is this machine; every other loopback address plays another host.
std::unique_ptr<WindowFixture> WindowOnLoopback() {
    return std::make_unique<WindowFixture>([](sonorite::MainFormOptions& options) {
        options.OwnAddress = [](const sonorite::IpAddress& address) {
            return address == *sonorite::IpAddress::Parse("127.0.0.1");
        };
    });
}

void RegisterThroughTheDialog(WindowFixture& window, const QString& address) {
    OnNextModal([address](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("相手"));
        dialog->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(address);
        dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
        ClickButton(dialog, QStringLiteral("ＯＫ"));
    });
    window.Form().N11Click();
}

TEST(GuestList, FollowsThePortOpenedToTheInternetUntilThePlayerSetsItAndIsKept) {
    auto window = WindowOnLoopback();
    QAction* guestList = Item(*window, "GuestList1");
    ASSERT_NE(guestList, nullptr);
    EXPECT_EQ(guestList->text(), QStringLiteral("登録したアドレスからのみ受信"));
    EXPECT_FALSE(guestList->isChecked());
    EXPECT_EQ(Note(*window), QStringLiteral("すべてのアドレスから受信"));

    Item(*window, "Router1")->trigger();
    EXPECT_TRUE(guestList->isChecked());
    EXPECT_EQ(Note(*window), QStringLiteral("登録したアドレスからのみ受信"));
    Item(*window, "N8")->trigger();
    EXPECT_FALSE(guestList->isChecked());

    guestList->trigger(); // the player's choice now holds
    EXPECT_TRUE(guestList->isChecked());
    Item(*window, "Router1")->trigger();
    Item(*window, "N8")->trigger();
    EXPECT_TRUE(guestList->isChecked());

    const QString settings = window->AppDir() + QStringLiteral("set.ini");
    window->Form().CloseWithoutQuestion();
    ASSERT_TRUE(WaitUntil([&] { return !window->Form().isVisible(); }));
    EXPECT_EQ(sonorite::ProfileFile(settings.toStdString()).ReadString("System", "GuestList", ""),
              "1");
}

TEST(GuestList, AStrangerIsTurnedAwayUnreadAndNamedUntilRegistered) {
    auto window = WindowOnLoopback();
    Item(*window, "GuestList1")->trigger();
    QAction* copy = Item(*window, "CopyRefused1");
    EXPECT_FALSE(copy->isEnabled());

    EXPECT_FALSE(PostFrom("127.0.0.5", window->Port(), "from a stranger"));
    EXPECT_FALSE(PostFrom("127.0.0.5", window->Port(), "from a stranger"));
    ASSERT_TRUE(WaitUntil([&] {
        return Note(*window).contains(QStringLiteral("未登録のアドレスから2件を拒否（127.0.0.5）"));
    }));
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.5"));

    // The own copy is served all the while.
    window->PostAndWait("self", "own line");
    RegisterThroughTheDialog(*window, QStringLiteral("127.0.0.5"));
    EXPECT_TRUE(PostFrom("127.0.0.5", window->Port(), "registered now"));
    ASSERT_TRUE(
        WaitUntil([&] { return window->LogText().contains(QStringLiteral("registered now")); }));
    EXPECT_FALSE(window->LogText().contains(QStringLiteral("from a stranger")));
    // A send does not clear the note.
    window->TypeAndEnter(QStringLiteral("taro"), QStringLiteral("hello"));
    ASSERT_TRUE(window->WaitForSendToFinish());
    EXPECT_TRUE(
        Note(*window).contains(QStringLiteral("未登録のアドレスから2件を拒否（127.0.0.5）")));
}

TEST(GuestList, AFloodShowsTwentyAndOneNoteWhileAnotherHostIsShownAtOnce) {
    auto window = WindowOnLoopback();
    int acknowledged = 0;
    for (int i = 0; i < 30; ++i) {
        acknowledged += PostFrom("127.0.0.6", window->Port(), "flood " + std::to_string(i));
    }
    EXPECT_EQ(acknowledged, 20);
    EXPECT_TRUE(PostFrom("127.0.0.7", window->Port(), "another host"));
    ASSERT_TRUE(
        WaitUntil([&] { return window->LogText().contains(QStringLiteral("another host")); }));
    ASSERT_TRUE(WaitUntil([&] {
        return Note(*window) == QStringLiteral("すべてのアドレスから受信　"
                                               "送信が多すぎるアドレスから10件を拒否（127.0.0.6）");
    }));
    EXPECT_EQ(window->LogText().count(QStringLiteral("flood ")), 20);
}

// Long notes of what was turned away (IPv6 addresses) end in "…" instead of widening the
// window for good; beside the router method's indicator, the send's report on the left keeps
// its third of the bar and the indicator stays whole.
TEST(GuestList, LongNotesDoNotWidenTheWindow) {
    WindowFixture window;
    const int width = window.Form().width();
    auto* note =
        window.Form().findChild<sonorite::GuestListStatusLabel*>(QStringLiteral("GuestListStatus"));
    auto* reach =
        window.Form().findChild<sonorite::ReachIndicator*>(QStringLiteral("ReachIndicator"));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(reach, nullptr);
    reach->Show(QStringLiteral("ＩＰｖ６"), QStringLiteral("外からは届きません"),
                sonorite::ReachIndicator::Look::Failed, QStringLiteral("report"));
    auto* report = window.Form().findChild<QLabel*>(QStringLiteral("StatusText"));
    report->setText(
        QStringLiteral("このパソコンにはインターネットで使えるIPv6アドレスがありません。"));
    const QString stranger = QStringLiteral("2001:db8:aaaa:bbbb:cccc:dddd:eeee:ff01");
    note->SetRefused(12, stranger, 30, QStringLiteral("2001:db8:aaaa:bbbb:cccc:dddd:eeee:ff02"));
    const auto* bar = window.Form().statusBar();
    // The bar is shared again once the new texts are laid out.
    ASSERT_TRUE(WaitUntil([&] {
        return report->width() >= bar->width() / 3 && reach->ShownText() == reach->text();
    }));
    EXPECT_EQ(window.Form().width(), width);
    EXPECT_LE(window.Form().minimumSizeHint().width(), width / 2); // can be made narrow again
    EXPECT_TRUE(note->toolTip().contains(stranger));
    // Cut, not hidden.
    EXPECT_TRUE(note->ShownText().startsWith(QStringLiteral("すべ")))
        << note->ShownText().toStdString();
    EXPECT_TRUE(note->ShownText().endsWith(QStringLiteral("…")));
}

// A peer registered by a host name that does not stand for its address yet (a dynamic-DNS name
// not updated) is turned away; that refusal has the name looked up again, and the peer's next
// post is served.
TEST(GuestList, ARefusalHasThePeersNamesLookedUpAgain) {
    auto lookups = std::make_shared<std::atomic<int>>(0);
    WindowFixture window([lookups](sonorite::MainFormOptions& options) {
        options.OwnAddress = [](const sonorite::IpAddress& address) {
            return address == *sonorite::IpAddress::Parse("127.0.0.1");
        };
        options.PeerNames = [lookups](const std::string& name) {
            std::vector<sonorite::IpAddress> answer;
            if (name == "friend.example") {
                // The first answer is the peer's old address, every later one its new one.
                answer.push_back(*sonorite::IpAddress::Parse(
                    lookups->fetch_add(1) == 0 ? "127.0.0.20" : "127.0.0.8"));
            }
            return answer;
        };
    });
    Item(window, "GuestList1")->trigger();
    RegisterThroughTheDialog(window, QStringLiteral("friend.example"));
    ASSERT_TRUE(WaitUntil([&] { return lookups->load() == 1; }));

    EXPECT_FALSE(PostFrom("127.0.0.8", window.Port(), "turned away"));
    ASSERT_TRUE(WaitUntil([&] { return lookups->load() == 2; }));
    // The new answer is registered on the lookup's thread, just after it is given.
    ASSERT_TRUE(WaitUntil([&] { return PostFrom("127.0.0.8", window.Port(), "served"); }));
    ASSERT_TRUE(WaitUntil([&] { return window.LogText().contains(QStringLiteral("served")); }));
    EXPECT_FALSE(window.LogText().contains(QStringLiteral("turned away")));
}

// Another program on the port: the copy can still send, but the note does not claim it receives.
TEST(GuestList, APortTakenByAnotherProgramIsSaid) {
    const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int port = ntohs(address.sin_port);

    QTemporaryDir dir;
    TMainForm form(support::LoopbackWindowOptions(port, dir.path()));
    support::CreateAndSettle(form);
    EXPECT_EQ(form.ListeningPort(), 0);
    const QString note = form.findChild<QLabel*>(QStringLiteral("GuestListStatus"))->toolTip();
    EXPECT_TRUE(note.contains(QStringLiteral("受信できません（ポート%1").arg(port)))
        << note.toStdString();
    EXPECT_FALSE(note.contains(QStringLiteral("から受信")));
    EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("ポート%1で受信できません").arg(port)));
    close(taken);
}

} // namespace
