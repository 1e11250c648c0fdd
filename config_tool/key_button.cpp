// Key capture: counts down on the button while the window waits for the next key or mouse button.
#include "config_tool/key_button.h"

#include "config_tool/config_window.h"
#include "config_tool/key_names.h"
#include "platform/window/keymap.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QPointer>
#include <QTimer>

namespace {
// The widest text a key button shows of its own.
const QString countdownSample = QStringLiteral("Appuyez...5");
} // namespace

const char* const QKeyButton::refusedText = "Refusée";

QSize QKeyButton::sizeHint() const
{
    QSize own = QPushButton::sizeHint();
    const QFontMetrics metrics = fontMetrics();
    const int extra = metrics.horizontalAdvance(countdownSample) - metrics.horizontalAdvance(text());
    if (extra > 0)
        own.rwidth() += extra;
    return own;
}

QSize QKeyButton::minimumSizeHint() const { return sizeHint(); }

QKeyButton::QKeyButton(int code, ConfigWindow* window)
    : QPushButton(nullptr)
    , window_(window)
{
    connect(this, &QPushButton::clicked, this, &QKeyButton::saisirKey);
    setKey(code);
}

void QKeyButton::setKey(int code)
{
    if (code > 255 || code < 0)
        code = 255;
    else if (code == 0)
        code = 1;
    key_ = code;
    setText(keyName(code));
}

void QKeyButton::saisirKey()
{
    QPointer<ConfigWindow> window = window_;
    // One capture at a time, even if a click reaches a button that a failed grab left reachable.
    if (!window || window->isCapturing())
        return;
    QPointer<QKeyButton> self = this;

    // The keyboard map may have changed since the tool started (a layout switched, a map loaded): the key
    // taken gets its code from the map as it is now, as the game's window follows such changes.
    platform::readKeyLayoutFromDisplay();
    window->setKeyButtonsEnabled(false);
    window->startCapture();

    // A local event loop instead of a busy wait: the window's handlers end it as soon as they take an input,
    // and it ends too when the window closes or goes away, so nothing runs on after them.
    QEventLoop loop;
    QTimer slices;
    constexpr int sliceCount = 50;
    int slice = 0;
    auto showCountdown = [&] { setText(QStringLiteral("Appuyez...") + QString::number((59 - slice) / 10)); };
    showCountdown();
    connect(&slices, &QTimer::timeout, &loop, [&] {
        if (!self || !window)
            loop.quit();
        else if (++slice >= sliceCount)
            loop.quit();
        else
            showCountdown();
    });
    connect(window, &ConfigWindow::captureEnded, &loop, &QEventLoop::quit);
    connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    slices.start(window->captureSliceMs());
    if (window->isCapturing())
        loop.exec();
    slices.stop();

    if (!self) {
        if (window) {
            window->finishCapture();
            window->setKeyButtonsEnabled(true);
        }
        return;
    }
    if (!window)
        return;
    const bool taken = window->finishCapture();
    window->setKeyButtonsEnabled(true);
    if (taken && !gameRecordsCode(window->lastCapturedKey())) {
        // A binding the game could never fire: the old one stays, and the button says why for a moment.
        setText(QString::fromUtf8(refusedText));
        const int kept = key_;
        QTimer::singleShot(1500, this, [this, kept] {
            if (key_ == kept && text() == QString::fromUtf8(refusedText))
                setText(keyName(key_));
        });
        return;
    }
    setKey(taken ? window->lastCapturedKey() : key_);
    window->updateKeys();
}
