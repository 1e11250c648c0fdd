// vtconfig: edits data/config.ini in one window; data/ is the working folder's, else the one beside the
// program, as the game finds it.
#include "config_tool/config_window.h"

#include "platform/core/data_path.h"
#include "platform/window/keymap.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::string lookedAt;
    if (!platform::enterDataFolder(argc > 0 ? argv[0] : "vtconfig", lookedAt)) {
        const QString text = QStringLiteral("Dossier de données introuvable (cherché : %1)").arg(QString::fromStdString(lookedAt));
        std::fprintf(stderr, "vtconfig: %s\n", text.toUtf8().constData());
        QMessageBox::critical(nullptr, QStringLiteral("Utilitaire de configuration de Vantorelle"), text);
        return 1;
    }
    // Captured keys take the game's codes from the same keyboard map the game reads.
    platform::readKeyLayoutFromDisplay();
    ConfigWindow window;
    window.show();
    return app.exec();
}
