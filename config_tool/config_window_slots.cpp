// The window's slots: each control writes its value into the record; pictures follow the choices; two save.
#include "config_tool/config_window.h"

#include <QBitmap>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSpinBox>

#include <cmath>

namespace {

// Shown where a picture of the data set is missing, so the layout keeps its shape and the gap is visible.
QPixmap placeholder(int w, int h)
{
    // Fills the whole area light grey, then draws a darker border and both diagonals as an X. The
    // last pixel is w - 1 and h - 1, so placeholder(32, 32) draws its border and diagonals from 0
    // to 31.
    QPixmap pm(w, h);
    pm.fill(QColor(224, 224, 224));
    QPainter p(&pm);
    p.setPen(QColor(150, 150, 150));
    p.drawRect(0, 0, w - 1, h - 1);
    p.drawLine(0, 0, w - 1, h - 1);
    p.drawLine(0, h - 1, w - 1, 0);
    return pm;
}

// Indexes 0 to 3 are the weapon levels shown as "Niveau 1" to "Niveau 4" by updateArmeImage.
const char* levelColour(int index)
{
    switch (index) {
    case 0: return "black";
    case 1: return "brown";
    case 2: return "blue";
    case 3: return "red";
    default: return "";
    }
}

} // namespace

void ConfigWindow::updateResolution(int index)
{
    // An index outside the list, such as -1 from a combo with no current item, leaves the stored
    // width and height unchanged.
    if (index < 0 || index >= resolutions.size())
        return;
    settings->setWidth(resolutions[index].first);
    settings->setHeight(resolutions[index].second);
}

void ConfigWindow::updateTailleViseur(int index)
{
    // The setter clamps the index to 0..2, and updateViseur reads the clamped value back to choose
    // the label's margin.
    settings->setTailleViseur(index);
    updateViseur();
}

// Any state other than 0 counts as on, so a partially checked box is stored as true.
void ConfigWindow::changeFullscreen(int state) { settings->setFullscreen(state != 0); }
void ConfigWindow::changeVsync(int state) { settings->setVsync(state != 0); }
void ConfigWindow::changeDebug(int state) { settings->setDebug(state != 0); }
void ConfigWindow::changeZoom(int state) { settings->setZoom(state != 0); }
void ConfigWindow::changeZoomPerm(int state) { settings->setZoomPerm(state != 0); }
void ConfigWindow::updateBpp(int value) { settings->setBpp(value); }
void ConfigWindow::updateFps(int value) { settings->setFps(value); }
void ConfigWindow::updateHz(int value)
{
    // The minimum value is stored as 0 only when the spin box's minimum is hzAuto; every other
    // value is stored exactly as shown.
    settings->setHz(value == hzAuto && hzSpin->minimum() == hzAuto ? 0 : value);
}
void ConfigWindow::updateGamma(int value) { settings->setGamma(value); }
void ConfigWindow::updateMsens(int value) { settings->setMouse(value); }
void ConfigWindow::updateVolumeSound(int value) { settings->setVolumeSound(value); }
void ConfigWindow::updateVolumeMusic(int value) { settings->setVolumeMusic(value); }
void ConfigWindow::updateTchat(const QString& text) { settings->setServerTchat(text); }
void ConfigWindow::updateServer(const QString& text) { settings->setServerXml(text); }

void ConfigWindow::updateViseurNext()
{
    const int v = settings->viseur();
    // Wraps from 16 back to 1, and any value at or above 16 also goes to 1: 16 gives 1 and 7 gives
    // 8.
    settings->setViseur(v >= 16 ? 1 : v + 1);
    updateViseur();
}

void ConfigWindow::updateViseurPrev()
{
    const int v = settings->viseur();
    // Wraps from 1 to 16, and 0 or a negative value also goes to 16.
    settings->setViseur(v <= 1 ? 16 : v - 1);
    updateViseur();
}

void ConfigWindow::updateTenue1(int index)
{
    settings->setTenue1(index);
    // The picture follows the combo's current text, not the stored index.
    updateTenueImage(1);
}

void ConfigWindow::updateTenue2(int index)
{
    settings->setTenue2(index);
    updateTenueImage(2);
}

bool ConfigWindow::saveSettings()
{
    // Returns ok, so saveAndQuit can decide whether to close; on failure the player sees the
    // reason returned by the settings record.
    const SaveResult result = settings->save();
    if (!result.ok)
        QMessageBox::warning(this, windowTitle(),
            QStringLiteral("Impossible d'enregistrer data/config.ini (%1).\nLe fichier n'a pas été modifié.").arg(result.error));
    return result.ok;
}

void ConfigWindow::saveAndQuit()
{
    // The window stays open after a failed save, so the settings on screen are not lost with it.
    if (saveSettings())
        close();
}

void ConfigWindow::save()
{
    // The result is dropped here because saveSettings has already shown any failure.
    saveSettings();
}

// Each slot passes a fixed category from 0 to 6, which indexes armeCombos, armeImages and
// armeLevels together. setArme caps the stored value at 3.
void ConfigWindow::updateArmePistol(int index) { settings->setArme(0, index); updateArmeImage(armeCombos[0], 0); }
void ConfigWindow::updateArmePompe(int index) { settings->setArme(1, index); updateArmeImage(armeCombos[1], 1); }
void ConfigWindow::updateArmeMLegere(int index) { settings->setArme(2, index); updateArmeImage(armeCombos[2], 2); }
void ConfigWindow::updateArmeMLourde(int index) { settings->setArme(3, index); updateArmeImage(armeCombos[3], 3); }
void ConfigWindow::updateArmeMSniper(int index) { settings->setArme(4, index); updateArmeImage(armeCombos[4], 4); }
void ConfigWindow::updateArmeSniper(int index) { settings->setArme(5, index); updateArmeImage(armeCombos[5], 5); }
void ConfigWindow::updateArmeExplosif(int index) { settings->setArme(6, index); updateArmeImage(armeCombos[6], 6); }

void ConfigWindow::updateViseur()
{
    // Cells 1..16 run row by row from the top left of the 4 x 4 sheet; other values follow the same rule.
    const qint64 n = settings->viseur();
    // For example, n = 10 gives row ceil(2.5) = 3 and column 10 % 4 = 2, so the copy starts one
    // cell from the left and two cells from the top.
    const qint64 row = static_cast<qint64>(std::ceil(static_cast<double>(n) / 4.0));
    // Multiples of four give 0 here and belong in the last column: n = 16 gives row 4, column 4.
    qint64 column = n % 4;
    if (column == 0)
        column = 4;
    // Integer division drops any remainder when the sheet's size is not a multiple of 4.
    const qint64 cellW = viseurSheet->width() / 4;
    const qint64 cellH = viseurSheet->height() / 4;
    const qint64 left = cellW * (column - 1);
    const qint64 top = cellH * (row - 1);

    viseurCell.reset();
    // A value far outside the sheet would overflow the copy's rectangle; it shows an empty cell instead.
    const bool inRange = left > -(1LL << 30) && left < (1LL << 30) && top > -(1LL << 30) && top < (1LL << 30);
    // A sheet that failed to load, or one under 4 pixels wide or high, gives no cell to cut, so
    // the grey placeholder is shown instead.
    if (viseurSheet->isNull() || cellW == 0 || cellH == 0) {
        viseurCell = std::make_unique<QPixmap>(placeholder(32, 32));
    } else if (!inRange) {
        auto empty = std::make_unique<QPixmap>(static_cast<int>(cellW), static_cast<int>(cellH));
        empty->fill(Qt::transparent);
        viseurCell = std::move(empty);
    } else {
        viseurCell = std::make_unique<QPixmap>(viseurSheet->copy(static_cast<int>(left), static_cast<int>(top),
                                                                 static_cast<int>(cellW), static_cast<int>(cellH)));
        // Pure blue pixels in the cell are masked out and become transparent.
        viseurCell->setMask(viseurCell->createMaskFromColor(QColor(0, 0, 255), Qt::MaskInColor));
    }
    viseurLabel->setPixmap(*viseurCell);
    const int taille = settings->tailleViseur();
    // Size 0 gets a 48-pixel margin and size 1 gets 32; size 2 gets none, so the image has the
    // most room.
    viseurLabel->setMargin(taille == 0 ? 48 : taille == 1 ? 32 : 0);
}

void ConfigWindow::updateArmeImage(QComboBox* combo, int category)
{
    QLabel* image = armeImages[category];
    QLabel* level = armeLevels[category];
    image->setFixedSize(330, 64);
    image->setFrameShape(QFrame::Panel);
    image->setFrameShadow(QFrame::Plain);
    image->setLineWidth(1);
    // The thumbnail is loaded from data/weapons/thumbs/<combo text>.png. If that file is missing,
    // the placeholder is 328 x 62 so it fits inside the 1-pixel frame of the 330 x 64 label.
    const QPixmap thumb(QStringLiteral("data/weapons/thumbs/") + combo->currentText() + QStringLiteral(".png"));
    image->setPixmap(thumb.isNull() ? placeholder(328, 62) : thumb);

    const int index = combo->currentIndex();
    // Index 2, for example, shows "Niveau 3" in bold blue.
    level->setText(QStringLiteral("<b style=\"color: ") + QString::fromLatin1(levelColour(index)) +
                   QStringLiteral(";\">Niveau ") + QString::number(index + 1) + QStringLiteral("</b>"));
    level->setFixedSize(330, 64);
    level->setMargin(10);
    level->setAlignment(Qt::AlignRight | Qt::AlignBottom);
}

void ConfigWindow::updateTenueImage(int team)
{
    // Any team other than 1 uses team 2's combo, label and folder.
    QComboBox* combo = team == 1 ? tenue1Combo : tenue2Combo;
    QLabel* label = team == 1 ? tenue1Label : tenue2Label;
    const QString folder = team == 1 ? QStringLiteral("data/img/tenues/equipe1/") : QStringLiteral("data/img/tenues/equipe2/");
    const QPixmap picture(folder + combo->currentText() + QStringLiteral(".png"));
    // The picture is scaled to 128 pixels high with its aspect ratio kept, using no smoothing.
    label->setPixmap(picture.isNull() ? placeholder(128, 128) : picture.scaledToHeight(128, Qt::FastTransformation));
}
