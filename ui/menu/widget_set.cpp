// The menu's widget set: one row per button, label and input box, each named, and their creation at start-up.
#include "ui/menu/menu_machine.h"

#include "core/engine.h"
#include "core/menu_widgets.h"
#include "core/text_renderer.h"
#include "online/web_client.h"
#include "ui/bouton.h"
#include "ui/input_box.h"
#include "ui/map_box.h"
#include "ui/text_label.h"

#include <cstdio>

using namespace menuwidget;

namespace {

// Each row names its widget: the row of place n names n (checked below).
struct LabelRow {
    // The id must equal the row's place in kLabels, since createMenuWidgets stores each label at
    // the slot its id names; eachRowInItsPlace enforces this at compile time.
    size_t id;
    const char* text;
    // x, y, size and height go unchanged to TextLabel::setGeometry.
    int x, y, size, height;
    int font; // index into Engine::fonts
    bool visible;
};

// L0's text is formatted at creation with the protocol version and the account host.
constexpr LabelRow kLabels[menuwidget::kLabelCount] = {
    {kTitleLabel, "VANTORELLE v%d*%s", 350, 100, 575, 200, 0, true},
    {kSpareChoiceLabel, "Choisissez*un mode de connection", 350, 550, 575, 200, 0, true},
    {kHeadingLabel, "Choisissez*un mode de connexion", 350, 250, 575, 100, 2, true},
    {kServerListHeading, "Liste des parties en cours*Cliquez pour rejoindre une partie", 350, 250, 575, 100, 0, true},
    {kSearchHeading,
     "Recherche de session*Veuillez patienter...**Un lien jaune devrait apparaitre*Si rien n'apparait, consultez le wiki",
     350, 250, 575, 100, 0, true},
    {kMaxPlayersCaption, "nb de joueurs:", 350, 520, 575, 100, 0, true},
    {kGameModeCaption, "Mode de jeu:", 350, 250, 575, 100, 0, true},
    {kGameModeLabel, "", 350, 600, 575, 100, 0, false},
    {kDamageModeCaption, "Mode de degats:", 350, 400, 575, 100, 0, true},
    {kMapRulesLabel, "", 10, 360, 575, 100, 0, false},
    {kSparePasswordLabel, "Mot de passe:", 350, 770, 575, 100, 0, true},
    {kSpareLabel11, "tototo", 350, 812, 575, 100, 0, true},
    {kFeedbackLabel, "FEEDBACK", 350, 780, 575, 200, 0, true},
    {kSpareLabel13, "", 10, 360, 575, 200, 0, true},
    {kSpareDescription, "DESCRIPTION", 10, 360, 575, 200, 0, true},
    {kServerRulesLabel, "", 50, 750, 575, 200, 0, true},
    {kStatsLabel, "", 50, 600, 575, 200, 2, true},
    {kMaxPlayersLabel, "", 550, 520, 575, 100, 0, true},
};

// How makeButton builds a row: Image loads the row's image, MapList makes a MapBox with no image,
// Option makes an option_bouton, Thumbnail makes a disabled button with no image, and Caption
// makes a button named with the row's text in yellow.
enum class ButtonKind { Image, MapList, Option, Thumbnail, Caption };

struct ButtonRow {
    size_t id;
    ButtonKind kind;
    const char* image; // image file under data/img/btn/, or the option's or caption button's text
    int x, y;
    bool crossStyle = false;  // options: the cross images
    bool secondShown = false; // options: the second box is the one shown
};

// Rows that omit the last two fields leave crossStyle and secondShown false; only Option rows read
// them.
constexpr ButtonRow kButtons[menuwidget::kButtonCount] = {
    {kLifeButton, ButtonKind::Image, "vie.bmp", 780, 900},
    {kInternetButton, ButtonKind::Image, "internet.png", 500, 700},
    {kLoginButton, ButtonKind::Image, "login.png", 800, 150},
    {kPlayButton, ButtonKind::Image, "jouer.png", 780, 840},
    {kQuitButton, ButtonKind::Image, "quitter.png", 780, 920},
    {kCreateButton, ButtonKind::Image, "creer.png", 780, 840},
    {kServerListBackButton, ButtonKind::Image, "retour.png", 780, 920},
    {kMorePlayersButton, ButtonKind::Image, "droite.bmp", 595, 535},
    {kFewerPlayersButton, ButtonKind::Image, "gauche.bmp", 485, 535},
    {kLaunchButton, ButtonKind::Image, "lancer.png", 780, 840},
    {kCreateGameBackButton, ButtonKind::Image, "retour.png", 780, 920},
    {kMapList, ButtonKind::MapList, "", 25, 370},
    {kSparePrevious12, ButtonKind::Image, "precedent.bmp", 10, 445},
    {kHostEnterButton, ButtonKind::Image, "lancer.png", 780, 840},
    {kHostLeaveButton, ButtonKind::Image, "retour.png", 780, 920},
    {kSearchBackButton, ButtonKind::Image, "retour.png", 780, 920},
    {kJoinEnterButton, ButtonKind::Image, "lancer.png", 780, 840},
    {kJoinLeaveButton, ButtonKind::Image, "retour.png", 780, 920},
    {kEarlierServersButton, ButtonKind::Image, "suivant.bmp", 850, 460},
    {kLaterServersButton, ButtonKind::Image, "precedent.bmp", 850, 650},
    {kCtfModeButton, ButtonKind::Image, "ctf.png", 600, 330},
    {kTeamModeButton, ButtonKind::Image, "team.png", 600, 330},
    {kNormalModeButton, ButtonKind::Image, "normal.png", 600, 330},
    {kPrivateGameOption, ButtonKind::Option, "Partie priv\xe9" "e", 350, 600, false, true}, // CP1252, as every text the widgets draw
    {kPasswordMark, ButtonKind::Image, "avec_mdp.bmp", 600, 735},
    {kStartQuitButton, ButtonKind::Image, "quitter.png", 780, 920},
    {kTournamentButton, ButtonKind::Image, "tournois.bmp", 780, 840},
    {kSpareBack27, ButtonKind::Image, "retour.png", 780, 920},
    {kSpareNext28, ButtonKind::Image, "suivant.bmp", 50, 920},
    {kSparePrevious29, ButtonKind::Image, "precedent.bmp", 350, 920},
    {kSpareLaunch30, ButtonKind::Image, "lancer.png", 780, 840},
    {kSpareLaunch31, ButtonKind::Image, "lancer.png", 780, 840},
    {kSpareLaunch32, ButtonKind::Image, "lancer.png", 780, 920},
    {kSpareCreate33, ButtonKind::Image, "creer.png", 50, 300},
    {kSpareQuit34, ButtonKind::Image, "quitter.png", 780, 920},
    {kNormalDamageButton, ButtonKind::Image, "tirs_normeaux.png", 600, 480},
    {kFriendlyFireButton, ButtonKind::Image, "friendly.png", 600, 480},
    {kSelfFireButton, ButtonKind::Image, "fire_self.png", 600, 480},
    {kOperatorOnButton, ButtonKind::Image, "avec_mdp.bmp", 200, 200},
    {kOperatorOffButton, ButtonKind::Image, "sans_mdp.bmp", 200, 200},
    {kMapThumbnail, ButtonKind::Thumbnail, "", 10, 300},
    {kValidateButton, ButtonKind::Image, "valider.png", 500, 700},
    {kSpareValidate42, ButtonKind::Image, "valider.png", 500, 800},
    {kLanButton, ButtonKind::Image, "lan.png", 500, 800},
    {kLanJoinButton, ButtonKind::Image, "valider.png", 500, 800},
    {kLanCreateButton, ButtonKind::Image, "creer.png", 780, 840},
    {kRefreshListButton, ButtonKind::Image, "nb_plus.bmp", 850, 400},
    {kDisconnectButton, ButtonKind::Image, "deconnexion.png", 800, 100},
    {kSniperButton, ButtonKind::Image, "sniper_btn.bmp", 820, 250},
    {kThirdPersonOption, ButtonKind::Option, "Vue 3eme personne", 750, 250, true, false},
    {kFallingDamageOption, ButtonKind::Option, "Degats en tombant", 750, 300, false, true},
    {kAntiLagOption, ButtonKind::Option, "Anti-LAG", 750, 350, false, false},
    {kSessionLink, ButtonKind::Caption, "attente", 250, 500},
};

// caption and text go to the box's caption and initial text; maxLength is copied into
// input_box::maxLength.
struct InputBoxRow {
    size_t id;
    const char* caption;
    const char* text;
    int x, y;
    int maxLength;
};

// kLanPseudoBox is the only box that starts with text ("PLAYER 1"); every other box starts empty.
constexpr InputBoxRow kInputBoxes[menuwidget::kInputBoxCount] = {
    {kLoginPseudoBox, "PSEUDO : ", "", 350, 500, 15},
    {kLoginPasswordBox, "Mot de Passe : ", "", 350, 600, 10},
    {kAccountPseudoBox, "PSEUDO : ", "", 350, 500, 15},
    {kAccountPasswordBox, "Mot de Passe : ", "", 350, 600, 10},
    {kAccountEmailBox, "EMAIL : ", "", 350, 700, 40},
    {kHostPasswordBox, "Mot de passe (laissez vide pour une partie publique):", "", 350, 570, 10},
    {kRulesBox, "Regles de la parties: ", "", 350, 650, 100},
    {kLanPseudoBox, "Ton PSEUDO: ", "PLAYER 1", 300, 550, 20},
    {kServerAddressBox, "IP du SERVEUR : ", "", 300, 650, 100},
    {kChatBox, "MESSAGE : ", "", 250, 100, 100},
    {kJoinPasswordBox, "Entrez un mot de passe:", "", 250, 570, 10},
};

// Evaluated at compile time over the whole array, returning false at the first row whose id
// differs from its index, for example a row inserted in the middle without renumbering the ids
// after it.
template <class Row, size_t N> constexpr bool eachRowInItsPlace(const Row (&rows)[N])
{
    for (size_t n = 0; n < N; ++n)
        if (rows[n].id != n)
            return false;
    return true;
}
// Any reordered, missing or renumbered row in any of the three tables fails the build here instead
// of putting a widget in the wrong slot.
static_assert(eachRowInItsPlace(kLabels) && eachRowInItsPlace(kButtons) && eachRowInItsPlace(kInputBoxes),
              "a widget row is out of its place");

// The creation order: runs of labels, buttons and boxes (first and last widget of each run); a widget added
// at the end of its kind joins the last run of that kind.
enum class Kind { Label, Button, Box };
// first and last are both included: the creation loop runs n from first up to and including last.
struct Run {
    Kind kind;
    size_t first, last;
};
// Together these runs cover each label, button and box index exactly once, so every slot resized
// in createMenuWidgets gets a widget. A row missing from every run would leave a null pointer in
// its slot. Each run ends at a count minus one, so a row appended to a table is created without
// editing this list.
const Run kCreationOrder[] = {
    {Kind::Label, kTitleLabel, kSearchHeading},
    {Kind::Button, kLifeButton, kFewerPlayersButton},
    {Kind::Label, kMaxPlayersCaption, kMaxPlayersCaption},
    {Kind::Button, kLaunchButton, kNormalModeButton},
    {Kind::Label, kGameModeCaption, kGameModeCaption},
    {Kind::Button, kPrivateGameOption, kPrivateGameOption},
    {Kind::Button, kPasswordMark, kPasswordMark},
    {Kind::Label, kGameModeLabel, kSpareLabel11},
    {Kind::Button, kStartQuitButton, kButtonCount - 1},
    {Kind::Label, kFeedbackLabel, kLabelCount - 1},
    {Kind::Box, kLoginPseudoBox, kInputBoxCount - 1},
};

// Builds the label for row n from its table row, using the font at the row's index in
// Engine::fonts.
std::unique_ptr<TextLabel> makeLabel(Engine& e, size_t n)
{
    const LabelRow& row = kLabels[n];
    auto l = std::make_unique<TextLabel>();
    // Only the title row is used as a printf format; every other row's text is set as it stands.
    if (n == menuwidget::kTitleLabel) {
        char title[200];
        // The protocol version is 0 when there is no web client. snprintf cuts the result to 199
        // characters plus the terminator if the account host is long.
        std::snprintf(title, sizeof title, row.text, e.web ? e.web->protocolVersion : 0, e.config.accountServer);
        l->setText(title);
    } else {
        l->setText(row.text);
    }
    l->setGeometry(row.x, row.y, row.size, row.height);
    l->setFont(e.fonts[row.font].get());
    l->visible = row.visible;
    return l;
}

// Every kind gets font 0 and starts hidden; the current menu screen decides what to show.
std::unique_ptr<bouton> makeButton(Engine& e, size_t n)
{
    const ButtonRow& row = kButtons[n];
    TextRenderer* font = e.fonts[0].get();
    std::unique_ptr<bouton> b;
    switch (row.kind) {
    case ButtonKind::Image:
        b = std::make_unique<bouton>();
        b->setImage(row.image);
        b->setPosition(row.x, row.y);
        break;
    // The map list takes only a position; it has no image.
    case ButtonKind::MapList:
        b = std::make_unique<MapBox>();
        b->setPosition(row.x, row.y);
        break;
    // Disabled and without an image, so it is a place holder for the map preview and not a
    // clickable button.
    case ButtonKind::Thumbnail:
        b = std::make_unique<bouton>();
        b->setPosition(row.x, row.y);
        b->enabled = false;
        break;
    // For caption buttons the image field holds the visible text, which becomes the button's name.
    case ButtonKind::Caption:
        b = std::make_unique<bouton>();
        b->setName(row.image);
        b->setTextColour(Rgba{255, 255, 0, 255});
        b->setPosition(row.x, row.y);
        break;
    // Options are built as option_bouton, with the cross images when crossStyle is set, and then
    // moved into the bouton pointer.
    case ButtonKind::Option: {
        auto o = std::make_unique<option_bouton>(row.crossStyle);
        o->setText(row.image);
        // Options get the same 575 by 100 area, whatever the row.
        o->setGeometry(row.x, row.y, 575, 100);
        // Exactly one of the two boxes is visible: the first unless the row sets secondShown. For
        // example, kPrivateGameOption (secondShown true) starts with its second box showing.
        o->firstBox.visible = !row.secondShown;
        o->secondBox.visible = row.secondShown;
        o->shown = false;
        b = std::move(o);
        break;
    }
    }
    b->setFont(font);
    b->visible = false;
    return b;
}

// Every box gets font 0 and a 575 by 200 area; only caption, initial text, position and length
// limit come from the row.
std::unique_ptr<input_box> makeInputBox(Engine& e, size_t n)
{
    const InputBoxRow& row = kInputBoxes[n];
    auto box = std::make_unique<input_box>();
    box->setFont(e.fonts[0].get());
    box->setCaption(row.caption);
    box->setText(row.text);
    box->setGeometry(row.x, row.y, 575, 200);
    box->maxLength = row.maxLength;
    // An account's password is typed with others watching the screen.
    box->text.masked = n == menuwidget::kLoginPasswordBox || n == menuwidget::kAccountPasswordBox;
    // The chat box starts unshown; every other box starts shown.
    box->shown = n != menuwidget::kChatBox;
    return box;
}

} // namespace

// Can be called again: the old widgets are destroyed first, then each vector is refilled to its
// full count.
void createMenuWidgets(Engine& e)
{
    // Clearing before the resize makes every slot start as null. A resize alone would keep the
    // existing widgets at indices below the count.
    e.labels.clear();
    e.buttons.clear();
    e.inputBoxes.clear();
    e.labels.resize(menuwidget::kLabelCount);
    e.buttons.resize(menuwidget::kButtonCount);
    e.inputBoxes.resize(menuwidget::kInputBoxCount);
    // Walks the runs in order and creates each widget at the index equal to its id, so
    // e.buttons[kLanButton] is the LAN button no matter which run made it.
    for (const Run& run : kCreationOrder)
        for (size_t n = run.first; n <= run.last; ++n) {
            if (run.kind == Kind::Label)
                e.labels[n] = makeLabel(e, n);
            else if (run.kind == Kind::Button)
                e.buttons[n] = makeButton(e, n);
            else
                e.inputBoxes[n] = makeInputBox(e, n);
        }
}
