// vtconfig: edits data/config.ini (relative to the folder it is started from) in one window.
#include "config_tool/config_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ConfigWindow window;
    window.show();
    return app.exec();
}
