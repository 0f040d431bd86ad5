// One test in a process of its own: whether Qt has loaded its image plugins can only be asked
// of a process that has read no image yet.
#include "gui/ApplicationLook.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <link.h>
#include <string>

namespace {

bool ImagePluginLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr &&
                std::string(info->dlpi_name).find("/imageformats/") != std::string::npos) {
                *static_cast<bool*>(data) = true;
            }
            return 0;
        },
        &found);
    return found;
}

bool ImagePluginsInstalled() {
    const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/imageformats");
    return !folder.entryList({"*.so"}, QDir::Files).isEmpty();
}

TEST(ApplicationLook, AWindowWithAMenuBarLoadsNoImagePluginAndItsIconsStayTheBaseStyles) {
    // A style chosen on the command line, other than the default, must stay the style.
    int argc = 3;
    char name[] = "application_look_test";
    char option[] = "-style";
    char chosen[] = "windows";
    char* argv[] = {name, option, chosen, nullptr};
    QApplication app(argc, argv);
    ASSERT_EQ(QApplication::style()->name(), "windows");
    if (!ImagePluginsInstalled()) {
        GTEST_SKIP() << "no image plugins here";
    }
    ASSERT_FALSE(ImagePluginLoaded());

    sonorite::SetUpApplicationLook();
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("ファイル"));
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(ImagePluginLoaded());
    EXPECT_FALSE(window.menuBar()->isNativeMenuBar());

    // The overflow button's icon, once drawn, is the base style's own.
    const QStyle* style = QApplication::style();
    const auto* deferred = dynamic_cast<const sonorite::DeferredIconStyle*>(style);
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->baseStyle()->name(), "windows");
    for (const auto which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon icon = style->standardIcon(which);
        const QIcon base = deferred->baseStyle()->standardIcon(which);
        ASSERT_FALSE(base.isNull());
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), base.availableSizes());
        EXPECT_EQ(icon.pixmap(16, 16).toImage(), base.pixmap(16, 16).toImage());
    }
    // Every other icon is the base style's as it is.
    EXPECT_EQ(
        style->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32).toImage(),
        deferred->baseStyle()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32).toImage());
}

} // namespace
