// Builds the settings window: every control gets its range and value from the record before it is connected,
// so opening the window changes nothing; also the window's side of key capture.
#include "config_tool/config_window.h"

#include "config_tool/key_button.h"
#include "config_tool/key_names.h"
#include "core/outfit_list.h"
#include "core/weapon_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Where each key button sits on the "touches" tab.
enum KeyGroup { Mouvements, Armes, Autres };
// One key button's place on the "touches" tab: which of the three boxes it goes in, and its row
// number there. The row number sets the row's order, so rows need not follow the action order.
struct KeyPlace {
    KeyGroup group;
    int row;
    const char* label;
};

// Indexed like actionNames: entry i places the button for action i, so entry 6, "Tirer", holds the
// "tirer" button. Within one group every row number must be distinct. The page files rows in a
// QMap by that number, and a second entry with the same number would replace the first, dropping
// its button from the page.
const KeyPlace keyPlaces[ToolSettings::actionCount] = {
    {Mouvements, 1, "Avancer:"},       {Mouvements, 2, "Reculer:"},     {Mouvements, 3, "Droite:"},
    {Mouvements, 4, "Gauche:"},        {Mouvements, 5, "Sauter:"},      {Mouvements, 6, "Accroupir:"},
    {Armes, 1, "Tirer"},               {Armes, 5, "Arme prec"},         {Armes, 7, "Viseur prec"},
    {Armes, 6, "Viseur suiv"},         {Armes, 4, "Arme suiv"},         {Autres, 1, "Vue exterieure:"},
    {Autres, 2, "Inv. souris:"},       {Autres, 10, "Se suicider:"},    {Armes, 2, "Lunette"},
    {Autres, 3, "Score & fps:"},       {Mouvements, 7, "Courir:"},      {Autres, 8, "Tenue suiv:"},
    {Autres, 5, "Tchat ON/OFF:"},      {Autres, 4, "Joueurs & ping:"},  {Autres, 6, "Musique ON/OFF:"},
    {Autres, 7, "Musique suiv:"},      {Armes, 3, "Recharger:"},        {Armes, 9, "Pistolet"},
    {Armes, 10, "Pompe"},              {Armes, 11, "M. Legere"},        {Armes, 12, "M. Lourde"},
    {Armes, 13, "M. Lunette"},         {Armes, 14, "Sniper"},           {Armes, 15, "Explosif"},
    {Autres, 11, "Tchat local:"},      {Autres, 12, "Tchat global:"},   {Autres, 13, "Tchat équipe:"},
    {Autres, 14, "Msg Speciaux:"},     {Autres, 9, "Changer team:"},
};

// One row label per category, in category order. Row c of the "armes" page pairs this label with
// armeCombos[c] and armeImages[c].
const char* const weaponRowLabels[kWeaponCategoryCount] = {
    "Pistolet:", "Pompe:", "M_Legere:", "M_Lourde:", "M_sniper:", "Sniper:", "Explosif:"};

// Each category's four weapons, in weapon order.
constexpr int kLevels = 4;
// Category c takes the four names kWeaponNames[c * 4] to kWeaponNames[c * 4 + 3]; for example,
// category 2 takes names 8 to 11. The assert ties the category count to the weapon count, so the
// last category's slice ends exactly at the end of the list.
static_assert(kWeaponCategoryCount * kLevels == kWeaponCount);

// The combo of a team's outfits, named as their pictures are: team 0's are outfits 0..6, team 1's the seven after.
QComboBox* teamOutfitCombo(int team)
{
    auto* combo = new QComboBox;
    for (int i = 0; i < kTeamOutfitCount; ++i) {
        // The combo's index i is the team-local outfit number, which setCurrentIndex later uses.
        // The global number adds the team's offset: team 1 with i = 2 reads outfit
        // kTeamOutfitCount + 2. The explicit size is passed because a string_view need not end in
        // a null byte.
        const std::string_view stem = outfitStem(team * kTeamOutfitCount + i);
        combo->addItem(QString::fromUtf8(stem.data(), int(stem.size())));
    }
    return combo;
}

// Items are added in the order given, so a combo index equals a position in the list. That is how
// the crosshair size and the weapon level map onto combo indexes.
QComboBox* comboWith(std::initializer_list<const char*> items)
{
    auto* combo = new QComboBox;
    for (const char* item : items)
        combo->addItem(QString::fromUtf8(item));
    return combo;
}

// The range is set before the value. A new QSpinBox allows only 0 to 99, so setting the value
// first would clamp a limit like 144 FPS down to 99.
QSpinBox* spinBox(int min, int max, int step, const char* suffix, int value)
{
    auto* spin = new QSpinBox;
    spin->setMinimum(min);
    spin->setMaximum(max);
    spin->setSingleStep(step);
    spin->setSuffix(QString::fromUtf8(suffix));
    spin->setValue(value);
    return spin;
}

// As with spinBox, the range comes before the value, because a new QSlider allows only 0 to 99.
// The mouse sensitivity runs to 240 and would otherwise be clamped.
QSlider* slider(int min, int max, int value)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setMinimum(min);
    s->setMaximum(max);
    s->setValue(value);
    return s;
}

// Checked here, before any connect, so the initial state emits stateChanged to no slot and the
// record is left untouched.
QCheckBox* checkBox(bool checked)
{
    auto* box = new QCheckBox;
    box->setChecked(checked);
    return box;
}

} // namespace

// These names are the keys of keyButtons. Index i matches codes[i] from keyVector(), keyPlaces[i],
// and the position updateKeys gives when it writes codes back.
const char* const ConfigWindow::actionNames[ToolSettings::actionCount] = {
    "avancer", "reculer", "droite", "gauche", "sauter", "accroupir", "tirer", "arme-", "viseur-",
    "viseur+", "arme+", "3eme pers", "inverser S", "suicide", "viser", "aff.points", "courir", "tenue+",
    "tchatonoff", "ping", "musiconoff", "music+", "recharger", "pistolet", "pompe", "m_legere", "m_lourde",
    "m_lunette", "sniper", "explosif", "tchat_local", "tchat_global", "tchat_equipe", "message_spec",
    "changer_equipe"};

// A function-local static, built on the first call and shared after that. createDisplayControls
// copies it into `resolutions`, so appending the file's own size never changes this table.
const QList<QPair<int, int>>& ConfigWindow::resolutionTable()
{
    static const QList<QPair<int, int>> table = {
        {640, 480},   {720, 480},   {800, 480},   {800, 600},   {854, 480},   {1024, 600},
        {1024, 768},  {1152, 768},  {1280, 720},  {1280, 768},  {1280, 800},  {1280, 854},
        {1280, 960},  {1280, 1024}, {1400, 1050}, {1440, 900},  {1440, 960},  {1600, 1200},
        {1680, 1050}, {1920, 1080}, {1920, 1200}, {2048, 1080}, {2048, 1536}, {2560, 1600}};
    return table;
}

ConfigWindow::ConfigWindow()
    : QWidget(nullptr)
{
    setWindowTitle(QStringLiteral("Utilitaire de configuration de Vantorelle"));
    // A relative path, so the file is looked up from the working directory at launch.
    settings = std::make_unique<ToolSettings>("data/config.ini");

    // Every create step reads `settings`, so the record must exist first. The pages are built
    // after all the controls because they only place widgets that already exist. tabWidget must be
    // set before layOutWindow, which adds it.
    createButtons();
    createKeyButtons();
    createDisplayControls();
    createGameplayControls();
    createCrosshairControls();
    createOutfitControls();
    createWeaponControls();

    tabWidget = new QTabWidget;
    tabWidget->addTab(buildDiversPage(), QStringLiteral("divers"));
    tabWidget->addTab(buildTouchesPage(), QStringLiteral("touches"));
    tabWidget->addTab(buildArmesPage(), QStringLiteral("armes"));
    layOutWindow();
}

void ConfigWindow::createButtons()
{
    saveButton = new QPushButton(QStringLiteral("Enregistrer"));
    saveButton->setMaximumWidth(100);
    connect(saveButton, &QPushButton::clicked, this, &ConfigWindow::saveAndQuit);
    cancelButton = new QPushButton(QStringLiteral("Annuler"));
    cancelButton->setMaximumWidth(100);
    // close() passes through closeEvent, so "Annuler" during a capture ends it with nothing taken.
    // "Appliquer" saves without closing the window.
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::close);
    applyButton = new QPushButton(QStringLiteral("Appliquer"));
    applyButton->setMaximumWidth(100);
    connect(applyButton, &QPushButton::clicked, this, &ConfigWindow::save);
    viseurNextButton = new QPushButton(QStringLiteral("->"));
    viseurNextButton->setMaximumWidth(60);
    connect(viseurNextButton, &QPushButton::clicked, this, &ConfigWindow::updateViseurNext);
    viseurPrevButton = new QPushButton(QStringLiteral("<-"));
    viseurPrevButton->setMaximumWidth(60);
    connect(viseurPrevButton, &QPushButton::clicked, this, &ConfigWindow::updateViseurPrev);
}

void ConfigWindow::createKeyButtons()
{
    // The codes come from the record in actionNames order. Each button gets the window as its
    // parent, so the window owns it before any page places it. Afterwards keyButton("tirer") looks
    // it up by name.
    const QVector<int> codes = settings->keyVector();
    for (int i = 0; i < ToolSettings::actionCount; ++i)
        keyButtons.insert(QString::fromUtf8(actionNames[i]), new QKeyButton(codes[i], this));
}

void ConfigWindow::createDisplayControls()
{
    // A size of the file that the list lacks is offered too, so the window shows what a save writes.
    resolutions = resolutionTable();
    // A negative index means the file's width and height are not in the table. The size is
    // appended at the end: with the 24 offered sizes it becomes index 24. The index is searched
    // again below, so it finds that appended entry.
    if (settings->resolutionIndex(resolutions) < 0)
        resolutions.append({settings->width(), settings->height()});
    resolutionCombo = new QComboBox;
    for (const auto& r : resolutions)
        resolutionCombo->addItem(QString::number(r.first) + QStringLiteral(" x ") + QString::number(r.second));
    resolutionCombo->setCurrentIndex(settings->resolutionIndex(resolutions));
    // Connected only after the items are added and the index is set. Adding the first item to an
    // empty combo already emits currentIndexChanged, and updateResolution would then write to the
    // record.
    connect(resolutionCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ConfigWindow::updateResolution);

    fullscreenCheck = checkBox(settings->fullscreen());
    vsyncCheck = checkBox(settings->vsync());
    connect(fullscreenCheck, &QCheckBox::stateChanged, this, &ConfigWindow::changeFullscreen);
    connect(vsyncCheck, &QCheckBox::stateChanged, this, &ConfigWindow::changeVsync);

    // A value of the file outside a box's usual range widens the range, so the box shows what a save writes.
    bppSpin = spinBox(std::min(8, settings->bpp()), std::max(32, settings->bpp()), 8, " bits", settings->bpp());
    connect(bppSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &ConfigWindow::updateBpp);
    // A file limit of 144 widens the range to 40 to 144.
    fpsSpin = spinBox(std::min(40, settings->fps()), std::max(100, settings->fps()), 1, " FPS", settings->fps());
    connect(fpsSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &ConfigWindow::updateFps);
    // Refresh rate 0 leaves the rate to the system: the step below the lowest rate stands for it, "auto".
    const int hz = settings->hz();
    // Example: a file hz of 0 shows as 49 and sits at the minimum, so it reads "auto". A file hz
    // of 60 keeps the minimum at 49, so "auto" can still be chosen. A file hz of 30 widens the
    // minimum to 30.
    const int hzShown = hz == 0 ? hzAuto : hz;
    hzSpin = spinBox(std::min(hzAuto, hzShown), std::max(100, hzShown), 1, " Hz", hzShown);
    // The special text always replaces the minimum. When a file rate below 49 has become the
    // minimum, no "auto" text is set, so that rate shows as a plain number.
    if (hzSpin->minimum() == hzAuto)
        hzSpin->setSpecialValueText(QStringLiteral("auto"));
    connect(hzSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &ConfigWindow::updateHz);

    gammaSlider = slider(0, 8, settings->gamma());
    connect(gammaSlider, &QSlider::valueChanged, this, &ConfigWindow::updateGamma);
}

void ConfigWindow::createGameplayControls()
{
    debugCheck = checkBox(settings->debug());
    zoomCheck = checkBox(settings->zoom());
    zoomPermCheck = checkBox(settings->zoomPerm());
    connect(debugCheck, &QCheckBox::stateChanged, this, &ConfigWindow::changeDebug);
    connect(zoomCheck, &QCheckBox::stateChanged, this, &ConfigWindow::changeZoom);
    connect(zoomPermCheck, &QCheckBox::stateChanged, this, &ConfigWindow::changeZoomPerm);

    msensSlider = slider(0, 240, settings->mouse());
    connect(msensSlider, &QSlider::valueChanged, this, &ConfigWindow::updateMsens);
    volumeSoundSlider = slider(0, 100, settings->volumeSound());
    connect(volumeSoundSlider, &QSlider::valueChanged, this, &ConfigWindow::updateVolumeSound);
    volumeMusicSlider = slider(0, 100, settings->volumeMusic());
    connect(volumeMusicSlider, &QSlider::valueChanged, this, &ConfigWindow::updateVolumeMusic);

    // The record holds 99 bytes of host; the field says so instead of cutting silently.
    tchatEdit = new QLineEdit(settings->serverTchat());
    tchatEdit->setMaxLength(ToolSettings::hostCapacity - 1);
    connect(tchatEdit, &QLineEdit::textChanged, this, &ConfigWindow::updateTchat);
    serverEdit = new QLineEdit(settings->serverXml());
    serverEdit->setMaxLength(ToolSettings::hostCapacity - 1);
    connect(serverEdit, &QLineEdit::textChanged, this, &ConfigWindow::updateServer);
}

void ConfigWindow::createCrosshairControls()
{
    // The three items give indexes 0 to 2, which are the record's crosshair size values. The index
    // is set before the connect, so setting it writes nothing.
    tailleViseurCombo = comboWith({"petit", "moyen", "grand"});
    tailleViseurCombo->setCurrentIndex(settings->tailleViseur());
    connect(tailleViseurCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ConfigWindow::updateTailleViseur);

    viseurSheet = std::make_unique<QPixmap>(QStringLiteral("data/img/viseurs/lescroix.bmp"));
    viseurLabel = new QLabel;
    viseurLabel->setScaledContents(true);
    viseurLabel->setFixedSize(128, 128);
    // updateViseur is called only after both the sheet and the label exist. crosshairCell()
    // returns the viseurCell it leaves behind.
    updateViseur();
    viseurLabel->setFrameShape(QFrame::Panel);
    viseurLabel->setFrameShadow(QFrame::Plain);
    viseurLabel->setLineWidth(1);
}

void ConfigWindow::createOutfitControls()
{
    tenue1Label = new QLabel;
    tenue1Label->setFixedSize(128, 128);
    tenue1Label->setScaledContents(false);
    // This tool numbers the teams 1 and 2, while teamOutfitCombo numbers them 0 and 1. Team 1's
    // combo therefore lists outfits 0 onward.
    tenue1Combo = teamOutfitCombo(0);
    tenue1Combo->setCurrentIndex(settings->tenue1());
    connect(tenue1Combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ConfigWindow::updateTenue1);
    // Called after the index is set, so the first picture shown is the record's outfit. The label
    // is not scaled, so the picture keeps its own size inside the fixed 128 by 128 frame.
    updateTenueImage(1);

    tenue2Label = new QLabel;
    tenue2Label->setFixedSize(128, 128);
    tenue2Label->setScaledContents(false);
    tenue2Combo = teamOutfitCombo(1);
    tenue2Combo->setCurrentIndex(settings->tenue2());
    connect(tenue2Combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ConfigWindow::updateTenue2);
    updateTenueImage(2);
}

void ConfigWindow::createWeaponControls()
{
    // The image labels come first because each level label takes armeImages[c] as its parent. A
    // level therefore lives inside its weapon's picture and is deleted with it.
    for (auto& image : armeImages)
        image = new QLabel;
    for (int c = 0; c < kWeaponCategoryCount; ++c)
        armeLevels[c] = new QLabel(armeImages[c]);

    using ArmeSlot = void (ConfigWindow::*)(int);
    // Slots in category order, so armeCombos[c] reports to armeSlots[c]; for example, c = 3
    // reports to updateArmeMLourde.
    const ArmeSlot armeSlots[kWeaponCategoryCount] = {
        &ConfigWindow::updateArmePistol, &ConfigWindow::updateArmePompe,   &ConfigWindow::updateArmeMLegere,
        &ConfigWindow::updateArmeMLourde, &ConfigWindow::updateArmeMSniper, &ConfigWindow::updateArmeSniper,
        &ConfigWindow::updateArmeExplosif};
    for (int c = 0; c < kWeaponCategoryCount; ++c) {
        const char* const* names = kWeaponNames + c * kLevels;
        armeCombos[c] = comboWith({names[0], names[1], names[2], names[3]});
        // The combo index 0 to 3 is the weapon's level within its category. The record's choice is
        // set before the connect.
        armeCombos[c]->setCurrentIndex(settings->arme(c));
        connect(armeCombos[c], QOverload<int>::of(&QComboBox::currentIndexChanged), this, armeSlots[c]);
        // Called after the index is set, so the picture and level shown match the record's weapon
        // from the start.
        updateArmeImage(armeCombos[c], c);
    }
}

// Two columns of group boxes. Adding the widgets made earlier to these layouts reparents them to
// the boxes, so the page owns them all once built.
QWidget* ConfigWindow::buildDiversPage()
{
    auto* affichage = new QGroupBox(QStringLiteral("Affichage"));
    auto* affichageForm = new QFormLayout(affichage);
    affichageForm->addRow(QStringLiteral("resolution:"), resolutionCombo);
    affichageForm->addRow(QStringLiteral("Plein ecran:"), fullscreenCheck);
    affichageForm->addRow(QStringLiteral("Synchro vert.:"), vsyncCheck);
    affichageForm->addRow(QStringLiteral("couleur:"), bppSpin);
    affichageForm->addRow(QStringLiteral("Limite FPS:"), fpsSpin);
    affichageForm->addRow(QStringLiteral("Refresh:"), hzSpin);
    affichageForm->addRow(QStringLiteral("Luminosité:"), gammaSlider);

    auto* gameplay = new QGroupBox(QStringLiteral("gameplay"));
    auto* gameplayForm = new QFormLayout(gameplay);
    gameplayForm->addRow(QStringLiteral("Mode debug:"), debugCheck);
    gameplayForm->addRow(QStringLiteral("Zoom progressif:"), zoomCheck);
    gameplayForm->addRow(QStringLiteral("Zoom permanent:"), zoomPermCheck);
    gameplayForm->addRow(QStringLiteral("sensibilite Souris:"), msensSlider);

    auto* volume = new QGroupBox(QStringLiteral("volume"));
    auto* volumeForm = new QFormLayout(volume);
    volumeForm->addRow(QStringLiteral("Volume son:"), volumeSoundSlider);
    volumeForm->addRow(QStringLiteral("Volume musique:"), volumeMusicSlider);

    auto* serveurs = new QGroupBox(QStringLiteral("serveurs"));
    auto* serveursForm = new QFormLayout(serveurs);
    serveursForm->addRow(QStringLiteral("serveur tchat:"), tchatEdit);
    serveursForm->addRow(QStringLiteral("serveur XML:"), serverEdit);

    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(affichage);
    leftColumn->addWidget(gameplay);
    leftColumn->addWidget(volume);
    leftColumn->addWidget(serveurs);

    auto* viseurBox = new QGroupBox(QStringLiteral("configuration du viseur"));
    auto* viseurLayout = new QVBoxLayout(viseurBox);
    viseurLayout->addWidget(viseurLabel);
    auto* arrows = new QHBoxLayout;
    arrows->addWidget(viseurPrevButton);
    arrows->addWidget(viseurNextButton);
    viseurLayout->addLayout(arrows);
    viseurLayout->addWidget(tailleViseurCombo);

    auto* tenue1Box = new QGroupBox(QStringLiteral("tenue equipe 1"));
    auto* tenue1Layout = new QVBoxLayout(tenue1Box);
    tenue1Layout->addWidget(tenue1Label);
    tenue1Layout->addWidget(tenue1Combo);

    auto* tenue2Box = new QGroupBox(QStringLiteral("tenue equipe 2"));
    auto* tenue2Layout = new QVBoxLayout(tenue2Box);
    tenue2Layout->addWidget(tenue2Label);
    tenue2Layout->addWidget(tenue2Combo);

    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(viseurBox);
    rightColumn->addWidget(tenue1Box);
    rightColumn->addWidget(tenue2Box);

    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(leftColumn);
    layout->addLayout(rightColumn);
    return page;
}

QWidget* ConfigWindow::buildTouchesPage()
{
    // Rows placed by their row number; row 8 of "Armes" separates cycling keys from direct ones.
    QGroupBox* keyBoxes[3] = {new QGroupBox(QStringLiteral("Mouvements")), new QGroupBox(QStringLiteral("Armes")),
                              new QGroupBox(QStringLiteral("Autres actions"))};
    QMap<int, QPair<QString, QWidget*>> rows[3];
    for (int i = 0; i < ToolSettings::actionCount; ++i) {
        const KeyPlace& place = keyPlaces[i];
        // The group enum serves as an index, so keyBoxes must stay in the order Mouvements, Armes,
        // Autres. QMap iterates in ascending key order, which puts each box's rows in row-number
        // order.
        rows[place.group].insert(place.row, {QString::fromUtf8(place.label), keyButtons.value(QString::fromUtf8(actionNames[i]))});
    }
    // An empty widget, so row 8 takes up space like the other rows.
    rows[Armes].insert(8, {QStringLiteral("Switch:"), new QWidget});
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    for (int g = 0; g < 3; ++g) {
        auto* form = new QFormLayout(keyBoxes[g]);
        // Labels of their own, without a buddy, so the '&' of "Score & fps:" shows instead of a shortcut mark.
        for (const auto& row : rows[g])
            form->addRow(new QLabel(row.first), row.second);
        layout->addWidget(keyBoxes[g]);
    }
    return page;
}

QWidget* ConfigWindow::buildArmesPage()
{
    auto* warning = new QLabel(QStringLiteral(
        "<span style=\"color: red;\" >Si vous avez un niveau d'arme inferieur à l'arme choisie (visible dans le jeu),"
        "<br/> l'arme du plus haut niveau disponible sera automatiquement choisie à la place.</span>"));
    auto* warningBox = new QGroupBox(QStringLiteral("Avertissement"));
    auto* warningLayout = new QVBoxLayout(warningBox);
    warningLayout->addWidget(warning);
    auto* choiceBox = new QGroupBox(QStringLiteral("Choix des armes"));
    auto* choiceForm = new QFormLayout(choiceBox);
    for (int c = 0; c < kWeaponCategoryCount; ++c) {
        auto* row = new QHBoxLayout;
        // The combo and picture were built and filled in createWeaponControls; this page only
        // places them.
        row->addWidget(armeCombos[c]);
        row->addWidget(armeImages[c]);
        choiceForm->addRow(QString::fromUtf8(weaponRowLabels[c]), row);
    }
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(warningBox);
    layout->addWidget(choiceBox);
    return page;
}

void ConfigWindow::layOutWindow()
{
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(saveButton);
    bottomRow->addWidget(applyButton);
    bottomRow->addWidget(cancelButton);

    auto* outer = new QVBoxLayout;
    outer->addWidget(tabWidget);
    outer->addLayout(bottomRow);
    // setLayout below makes the window the owner of the tabs and the buttons. Only the button row
    // is aligned right.
    outer->setAlignment(bottomRow, Qt::AlignRight);
    setLayout(outer);
}

ConfigWindow::~ConfigWindow()
{
    // Removes the filter in case the window is destroyed during a capture. Qt does nothing when no
    // such filter is installed.
    qApp->removeEventFilter(this);
}

// ---- key capture, window side

void ConfigWindow::startCapture()
{
    capturing = true;
    // Cleared together with the start. While captureTaken is set, eventFilter keeps swallowing
    // input even after capturing has ended.
    captureTaken = false;
    // Every key and button of the application comes here while capturing, whether or not the platform
    // grants the grabs: a click on "Enregistrer" or the close box can then not run inside the capture.
    qApp->installEventFilter(this);
    if (isVisible()) {
        grabKeyboard();
        grabMouse();
    }
}

bool ConfigWindow::finishCapture()
{
    // Read before the flags are cleared. Once both flags are false, eventFilter passes every event
    // through, even before the filter is removed.
    const bool taken = captureTaken;
    capturing = false;
    captureTaken = false;
    qApp->removeEventFilter(this);
    releaseKeyboard();
    releaseMouse();
    return taken;
}

void ConfigWindow::setKeyButtonsEnabled(bool enabled)
{
    // qAsConst keeps the range-for from detaching the shared QMap.
    for (QKeyButton* button : qAsConst(keyButtons))
        button->setEnabled(enabled);
}

void ConfigWindow::updateKeys()
{
    QVector<int> codes;
    codes.reserve(ToolSettings::actionCount);
    // Built in actionNames order, so setKeys receives the codes in the same order keyVector()
    // supplied them at creation.
    for (const char* name : actionNames)
        codes.push_back(keyButtons.value(QString::fromUtf8(name))->key());
    settings->setKeys(codes);
}

void ConfigWindow::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats its release on X11; only the real release counts.
    if (!capturing || event->isAutoRepeat())
        return;
    // Cleared first, so a second release before finishCapture is not taken. Presses never get here
    // because the filter swallows them, so a key is taken on its release.
    capturing = false;
    int key = event->key();
    // A Control release seen with Alt held is recorded as AltGr. The key, modifiers and native
    // scan code all go to qtKeyEventToVk for the stored code.
    if ((event->modifiers() & Qt::AltModifier) && key == Qt::Key_Control)
        key = Qt::Key_AltGr;
    capturedKey = qtKeyEventToVk(key, event->modifiers(), event->nativeScanCode());
    captureTaken = true;
    emit captureEnded();
}

void ConfigWindow::mousePressEvent(QMouseEvent* event)
{
    // The filter also routes double clicks here. Any button other than NoButton ends the capture
    // with its code from mouseButtonToVk.
    if (!capturing || event->button() == Qt::NoButton)
        return;
    capturing = false;
    capturedKey = mouseButtonToVk(event->button());
    captureTaken = true;
    emit captureEnded();
}

void ConfigWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Said once, over the window, without holding it: the file stays as it is until a save replaces it.
    if (unusedFileTold || settings->unusedFileNotice().isEmpty())
        return;
    // Set before the box opens, so later shows, such as a restore after minimizing, do not repeat
    // the notice.
    unusedFileTold = true;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), settings->unusedFileNotice(), QMessageBox::Ok, this);
    // The box deletes itself once closed. open() returns at once, so showEvent does not wait for
    // the user.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ConfigWindow::closeEvent(QCloseEvent* event)
{
    // Closing ends a running capture without taking anything; the binding stays as it was.
    if (capturing) {
        // captureTaken stays false, so the finishCapture that follows returns false and
        // lastCapturedKey is not used as a new binding.
        capturing = false;
        emit captureEnded();
    }
    QWidget::closeEvent(event);
}

bool ConfigWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Outside a capture the filter changes nothing. Because it is installed on qApp, it sees
    // events meant for every object, not only this window.
    if (!capturing && !captureTaken)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyRelease:
        if (capturing)
            keyReleaseEvent(static_cast<QKeyEvent*>(event));
        // Swallowed even when capturing is already false but captureTaken is still set. This way
        // the input that followed a taken key cannot reach another widget before finishCapture
        // runs.
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (capturing)
            mousePressEvent(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonRelease:
        // Presses, shortcut overrides and button releases are always swallowed during a capture.
        // Without this, a key's shortcut could fire, or a release could complete a click on a
        // button such as "Enregistrer".
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
