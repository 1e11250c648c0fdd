// The menu's widget set: the tables of its buttons, labels and input boxes, and their creation at start-up.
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

namespace {

struct LabelRow {
    const char* text;
    int x, y, size, height;
    int font; // index into Engine::fonts
    bool visible;
};

// L0's text is formatted at creation with the protocol version and the account host.
const LabelRow kLabels[menuwidget::kLabelCount] = {
    {"VANTORELLE v%d*%s", 350, 100, 575, 200, 0, true},
    {"Choisissez*un mode de connection", 350, 550, 575, 200, 0, true},
    {"Choisissez*un mode de connexion", 350, 250, 575, 100, 2, true},
    {"Liste des parties en cours*Cliquez pour rejoindre une partie", 350, 250, 575, 100, 0, true},
    {"Recherche de session*Veuillez patienter...**Un lien jaune devrait apparaitre*Si rien n'apparait, consultez le wiki",
     350, 250, 575, 100, 0, true},
    {"nb de joueurs:", 350, 520, 575, 100, 0, true},
    {"Mode de jeu:", 350, 250, 575, 100, 0, true},
    {"", 350, 600, 575, 100, 0, false},
    {"Mode de degats:", 350, 400, 575, 100, 0, true},
    {"", 10, 360, 575, 100, 0, false},
    {"Mot de passe:", 350, 770, 575, 100, 0, true},
    {"tototo", 350, 812, 575, 100, 0, true},
    {"FEEDBACK", 350, 780, 575, 200, 0, true},
    {"", 10, 360, 575, 200, 0, true},
    {"DESCRIPTION", 10, 360, 575, 200, 0, true},
    {"", 50, 750, 575, 200, 0, true},
    {"", 50, 600, 575, 200, 2, true},
    {"", 550, 520, 575, 100, 0, true},
};

enum class ButtonKind { Image, MapList, Option, Thumbnail, Caption };

struct ButtonRow {
    ButtonKind kind;
    const char* image; // image file under data/img/btn/, or the option's or caption button's text
    int x, y;
    bool crossStyle = false;  // options: the cross images
    bool secondShown = false; // options: the second box is the one shown
};

const ButtonRow kButtons[menuwidget::kButtonCount] = {
    {ButtonKind::Image, "vie.bmp", 780, 900},
    {ButtonKind::Image, "internet.png", 500, 700},
    {ButtonKind::Image, "login.png", 800, 150},
    {ButtonKind::Image, "jouer.png", 780, 840},
    {ButtonKind::Image, "quitter.png", 780, 920},
    {ButtonKind::Image, "creer.png", 780, 840},
    {ButtonKind::Image, "retour.png", 780, 920},
    {ButtonKind::Image, "droite.bmp", 595, 535},
    {ButtonKind::Image, "gauche.bmp", 485, 535},
    {ButtonKind::Image, "lancer.png", 780, 840},
    {ButtonKind::Image, "retour.png", 780, 920},
    {ButtonKind::MapList, "", 25, 370},
    {ButtonKind::Image, "precedent.bmp", 10, 445},
    {ButtonKind::Image, "lancer.png", 780, 840},
    {ButtonKind::Image, "retour.png", 780, 920},
    {ButtonKind::Image, "retour.png", 780, 920},
    {ButtonKind::Image, "lancer.png", 780, 840},
    {ButtonKind::Image, "retour.png", 780, 920},
    {ButtonKind::Image, "suivant.bmp", 850, 460},
    {ButtonKind::Image, "precedent.bmp", 850, 650},
    {ButtonKind::Image, "ctf.png", 600, 330},
    {ButtonKind::Image, "team.png", 600, 330},
    {ButtonKind::Image, "normal.png", 600, 330},
    {ButtonKind::Option, "Partie priv\xe9" "e", 350, 600, false, true}, // CP1252, as every text the widgets draw
    {ButtonKind::Image, "avec_mdp.bmp", 600, 735},
    {ButtonKind::Image, "quitter.png", 780, 920},
    {ButtonKind::Image, "tournois.bmp", 780, 840},
    {ButtonKind::Image, "retour.png", 780, 920},
    {ButtonKind::Image, "suivant.bmp", 50, 920},
    {ButtonKind::Image, "precedent.bmp", 350, 920},
    {ButtonKind::Image, "lancer.png", 780, 840},
    {ButtonKind::Image, "lancer.png", 780, 840},
    {ButtonKind::Image, "lancer.png", 780, 920},
    {ButtonKind::Image, "creer.png", 50, 300},
    {ButtonKind::Image, "quitter.png", 780, 920},
    {ButtonKind::Image, "tirs_normeaux.png", 600, 480},
    {ButtonKind::Image, "friendly.png", 600, 480},
    {ButtonKind::Image, "fire_self.png", 600, 480},
    {ButtonKind::Image, "avec_mdp.bmp", 200, 200},
    {ButtonKind::Image, "sans_mdp.bmp", 200, 200},
    {ButtonKind::Thumbnail, "", 10, 300},
    {ButtonKind::Image, "valider.png", 500, 700},
    {ButtonKind::Image, "valider.png", 500, 800},
    {ButtonKind::Image, "lan.png", 500, 800},
    {ButtonKind::Image, "valider.png", 500, 800},
    {ButtonKind::Image, "creer.png", 780, 840},
    {ButtonKind::Image, "nb_plus.bmp", 850, 400},
    {ButtonKind::Image, "deconnexion.png", 800, 100},
    {ButtonKind::Image, "sniper_btn.bmp", 820, 250},
    {ButtonKind::Option, "Vue 3eme personne", 750, 250, true, false},
    {ButtonKind::Option, "Degats en tombant", 750, 300, false, true},
    {ButtonKind::Option, "Anti-LAG", 750, 350, false, false},
    {ButtonKind::Caption, "attente", 250, 500},
};

struct InputBoxRow {
    const char* caption;
    const char* text;
    int x, y;
    int maxLength;
};

const InputBoxRow kInputBoxes[menuwidget::kInputBoxCount] = {
    {"PSEUDO : ", "", 350, 500, 15},
    {"Mot de Passe : ", "", 350, 600, 10},
    {"PSEUDO : ", "", 350, 500, 15},
    {"Mot de Passe : ", "", 350, 600, 10},
    {"EMAIL : ", "", 350, 700, 40},
    {"Mot de passe (laissez vide pour une partie publique):", "", 350, 570, 10},
    {"Regles de la parties: ", "", 350, 650, 100},
    {"Ton PSEUDO: ", "PLAYER 1", 300, 550, 20},
    {"IP du SERVEUR : ", "", 300, 650, 100},
    {"MESSAGE : ", "", 250, 100, 100},
    {"Entrez un mot de passe:", "", 250, 570, 10},
};

// The creation order: runs of labels, buttons and boxes (first and last index of each run).
enum class Kind { Label, Button, Box };
struct Run {
    Kind kind;
    size_t first, last;
};
const Run kCreationOrder[] = {
    {Kind::Label, 0, 4},  {Kind::Button, 0, 8},   {Kind::Label, 5, 5},   {Kind::Button, 9, 22},
    {Kind::Label, 6, 6},  {Kind::Button, 23, 23}, {Kind::Button, 24, 24}, {Kind::Label, 7, 11},
    {Kind::Button, 25, 52}, {Kind::Label, 12, 17}, {Kind::Box, 0, 10},
};

std::unique_ptr<TextLabel> makeLabel(Engine& e, size_t n)
{
    const LabelRow& row = kLabels[n];
    auto l = std::make_unique<TextLabel>();
    if (n == menuwidget::kTitleLabel) {
        char title[200];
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
    case ButtonKind::MapList:
        b = std::make_unique<MapBox>();
        b->setPosition(row.x, row.y);
        break;
    case ButtonKind::Thumbnail:
        b = std::make_unique<bouton>();
        b->setPosition(row.x, row.y);
        b->enabled = false;
        break;
    case ButtonKind::Caption:
        b = std::make_unique<bouton>();
        b->setName(row.image);
        b->setTextColour(Rgba{255, 255, 0, 255});
        b->setPosition(row.x, row.y);
        break;
    case ButtonKind::Option: {
        auto o = std::make_unique<option_bouton>(row.crossStyle);
        o->setText(row.image);
        o->setGeometry(row.x, row.y, 575, 100);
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

std::unique_ptr<input_box> makeInputBox(Engine& e, size_t n)
{
    const InputBoxRow& row = kInputBoxes[n];
    auto box = std::make_unique<input_box>();
    box->setFont(e.fonts[0].get());
    box->setCaption(row.caption);
    box->setText(row.text);
    box->setGeometry(row.x, row.y, 575, 200);
    box->maxLength = row.maxLength;
    box->shown = n != menuwidget::kChatBox;
    return box;
}

} // namespace

void createMenuWidgets(Engine& e)
{
    e.labels.clear();
    e.buttons.clear();
    e.inputBoxes.clear();
    e.labels.resize(menuwidget::kLabelCount);
    e.buttons.resize(menuwidget::kButtonCount);
    e.inputBoxes.resize(menuwidget::kInputBoxCount);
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
