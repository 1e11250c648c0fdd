// Saves a PNG of each tab of the settings window into the folder given as argument, for a look by eye.
#include "config_tool/config_window.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    ConfigWindow win;
    win.show();
    if (!QTest::qWaitForWindowExposed(&win))
        return 1;
    const char* names[] = {"divers", "touches", "armes"};
    for (int i = 0; i < win.tabs()->count(); ++i) {
        win.tabs()->setCurrentIndex(i);
        QTest::qWait(200);
        if (!win.grab().save(out + QStringLiteral("/vtconfig_") + QString::fromLatin1(names[i]) + QStringLiteral(".png")))
            return 1;
    }
    return 0;
}
