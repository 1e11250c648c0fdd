// The settings tool's only window: three tabs of controls over the settings record, and the save buttons.
#pragma once

#include "config_tool/tool_settings.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QKeyButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;

class ConfigWindow : public QWidget {
    Q_OBJECT
public:
    ConfigWindow();
    ~ConfigWindow() override;

    // The 35 action names in [keys] order, and the 24 offered screen sizes.
    static const char* const actionNames[ToolSettings::actionCount];
    static const QList<QPair<int, int>>& resolutionTable();

    // Key capture.
    bool isCapturing() const { return capturing; }
    void startCapture();
    // Ends the capture (grabs released, event routing removed); true when an input was taken.
    bool finishCapture();
    int lastCapturedKey() const { return capturedKey; }
    void setKeyButtonsEnabled(bool enabled);
    void updateKeys();
    // Length of one of the capture's fifty countdown slices; tests shorten it.
    int captureSliceMs() const { return captureSliceMs_; }
    void setCaptureSliceMs(int ms) { captureSliceMs_ = ms; }

    // Read access for the program's own checks and the tests.
    ToolSettings& record() { return *settings; }
    QTabWidget* tabs() const { return tabWidget; }
    QKeyButton* keyButton(const QString& action) const { return keyButtons.value(action); }
    QComboBox* armeCombo(int category) const { return armeCombos[category]; }
    QLabel* armeLevel(int category) const { return armeLevels[category]; }
    QLabel* armeImage(int category) const { return armeImages[category]; }
    QLabel* crosshairLabel() const { return viseurLabel; }
    const QPixmap* crosshairCell() const { return viseurCell.get(); }
    QLabel* tenueLabel(int team) const { return team == 1 ? tenue1Label : tenue2Label; }

signals:
    // A capture ended early: an input was taken, or the window is closing.
    void captureEnded();

public slots:
    void updateResolution(int index);
    void updateTailleViseur(int index);
    void changeFullscreen(int state);
    void changeVsync(int state);
    void changeDebug(int state);
    void changeZoom(int state);
    void changeZoomPerm(int state);
    void updateBpp(int value);
    void updateFps(int value);
    void updateHz(int value);
    void updateGamma(int value);
    void updateMsens(int value);
    void updateVolumeSound(int value);
    void updateVolumeMusic(int value);
    void updateTchat(const QString& text);
    void updateServer(const QString& text);
    void updateViseurNext();
    void updateViseurPrev();
    void updateTenue1(int index);
    void updateTenue2(int index);
    void saveAndQuit();
    void save();
    void updateArmePistol(int index);
    void updateArmePompe(int index);
    void updateArmeMLegere(int index);
    void updateArmeMLourde(int index);
    void updateArmeMSniper(int index);
    void updateArmeSniper(int index);
    void updateArmeExplosif(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's steps: the controls, each filled from the record before it is connected, then the
    // three pages and the window around them.
    void createButtons();
    void createKeyButtons();
    void createDisplayControls();
    void createGameplayControls();
    void createCrosshairControls();
    void createOutfitControls();
    void createWeaponControls();
    QWidget* buildDiversPage();
    QWidget* buildTouchesPage();
    QWidget* buildArmesPage();
    void layOutWindow();

    void updateViseur();
    void updateArmeImage(QComboBox* combo, int category);
    void updateTenueImage(int team);
    // Saves and tells the user when the file could not be written; true when written.
    bool saveSettings();

    // The refresh box's lowest step: stands for 0, the system's own rate.
    static constexpr int hzAuto = 49;

    QList<QPair<int, int>> resolutions;
    QPushButton* applyButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* viseurNextButton = nullptr;
    QPushButton* viseurPrevButton = nullptr;
    QMap<QString, QKeyButton*> keyButtons;
    QComboBox* resolutionCombo = nullptr;
    QComboBox* tailleViseurCombo = nullptr;
    QComboBox* armeCombos[kWeaponCategoryCount] = {};
    QComboBox* tenue1Combo = nullptr;
    QComboBox* tenue2Combo = nullptr;
    QCheckBox* fullscreenCheck = nullptr;
    QCheckBox* vsyncCheck = nullptr;
    QCheckBox* debugCheck = nullptr;
    QCheckBox* zoomCheck = nullptr;
    QCheckBox* zoomPermCheck = nullptr;
    QLineEdit* tchatEdit = nullptr;
    QLineEdit* serverEdit = nullptr;
    QSpinBox* bppSpin = nullptr;
    QSpinBox* fpsSpin = nullptr;
    QSpinBox* hzSpin = nullptr;
    QSlider* gammaSlider = nullptr;
    QSlider* msensSlider = nullptr;
    QSlider* volumeSoundSlider = nullptr;
    QSlider* volumeMusicSlider = nullptr;
    std::unique_ptr<QPixmap> viseurSheet;
    std::unique_ptr<QPixmap> viseurCell;
    QLabel* viseurLabel = nullptr;
    QLabel* armeImages[kWeaponCategoryCount] = {};
    QLabel* armeLevels[kWeaponCategoryCount] = {};
    QLabel* tenue1Label = nullptr;
    QLabel* tenue2Label = nullptr;
    std::unique_ptr<ToolSettings> settings;
    bool capturing = false;
    int capturedKey = 0;
    bool unusedFileTold = false;

    QTabWidget* tabWidget = nullptr;
    bool captureTaken = false;
    int captureSliceMs_ = 100;
};
