// vtconfig: edits data/config.ini in one window; data/ is the working folder's when it holds the game's
// data, else the one beside the program, as the game finds it.
#include "config_tool/config_window.h"

#include "platform/core/data_path.h"
#include "platform/window/keymap.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kNoDisplay =
    "vtconfig: aucun affichage (ni DISPLAY ni WAYLAND_DISPLAY n'est défini). L'utilitaire de configuration "
    "a besoin d'une session graphique.\n";

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt ends the process on its own when the display it was given cannot be opened, after lines in English;
// the player reads why in French, as from the game, and the exit code says it failed instead of a core
// dump. Qt's lines while the application starts are held back and shown only when it starts.
std::string& heldBack()
{
    static std::string lines;
    return lines;
}

void sayDisplayFailureInFrench(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        heldBack() += message.toLocal8Bit().toStdString() + "\n";
        return;
    }
    std::fprintf(stderr, "vtconfig: impossible d'ouvrir l'affichage « %s ». L'utilitaire de configuration a besoin "
                 "d'une session graphique.\n", isSet("DISPLAY") ? std::getenv("DISPLAY") : std::getenv("WAYLAND_DISPLAY"));
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    // A platform named by QT_QPA_PLATFORM (offscreen, for tests) needs no display.
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    QtMessageHandler previous = qInstallMessageHandler(sayDisplayFailureInFrench);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    std::fputs(heldBack().c_str(), stderr);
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
