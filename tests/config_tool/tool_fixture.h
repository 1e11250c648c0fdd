// Scratch folder with its own data/ for the settings tool's tests; the tool opens everything relative to it.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Each instance makes a new temporary folder with an empty data/ inside and makes it the process's
// working directory, so relative paths such as "data/config.ini" resolve inside it. previous_ is
// declared before dir_, so it is initialised first and records the old directory before the
// change.
class ToolFolder {
public:
    ToolFolder()
        : previous_(QDir::currentPath())
    {
        EXPECT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("data"));
        QDir::setCurrent(dir_.path());
    }
    // The body runs before the members are destroyed, so the working directory leaves the folder
    // before QTemporaryDir deletes it.
    ~ToolFolder() { QDir::setCurrent(previous_); }

    QString path(const QString& relative) const { return dir_.filePath(relative); }

    // Creates missing parent folders first, so nested paths like "data/img/viseurs/lescroix.bmp"
    // can be written. A failed open records a fatal failure and returns from write without
    // writing.
    void write(const QString& relative, const QByteArray& bytes) const
    {
        QDir(dir_.path()).mkpath(QFileInfo(path(relative)).path());
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray read(const QString& relative) const
    {
        QFile f(path(relative));
        // A missing or unreadable file gives the marker text "<missing>" rather than empty bytes,
        // so comparing it with expected content fails visibly.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private:
    QString previous_;
    QTemporaryDir dir_;
};

// config.ini exactly as the tool writes it with every default.
inline const char* defaultConfigText()
{
    return "[debug]\nfalse\n"
           "[gamma]\n5\n"
           "[display]\n640,480,32,60,60,false,false\n"
           "[keys]\n90,83,68,81,32,17,1,34,35,36,33,45,46,75,2,79,16,114,115,113,112,122,82,49,50,51,52,53,54,55,13,9,84,48,117\n"
           "[server_xml]\nlocalhost\n"
           "[server_tchat]\nlocalhost\n"
           "[mouse]\n120\n"
           "[music_on]\ntrue\n"
           "[viseur]\n10,0,false,true\n"
           "[armes]\n3,3,3,3,3,3,3\n"
           "[sound]\n100,100\n"
           "[tenues]\n0,0\n";
}
