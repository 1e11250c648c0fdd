// The compiled-in weapon document and its QtXml parser.
#include "combat/weapon_table.h"

#include "combat/model_mdl.h"

#include <QDomDocument>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Each weapon's element in index order, around its name, which is kWeaponNames's: the start tag with its level
// and category, then its animation, its numbers and its flags.
struct WeaponElement {
    // Opening tag text with the lvl and cat attributes; joined with the name element and rest it
    // must form one well-formed element, or parseWeaponDocument refuses the whole document.
    const char* start;
    // Everything after the name element through the closing tag: the animation, the proprietes
    // attributes, then any flag elements such as droitier or automatique, which the parser reads
    // by presence alone.
    const char* rest;
};

// Entries run through levels 1 to 4 of one cat before the next, so index / 4 is the category and
// index % 4 + 1 the level, matching weapon_choice.cpp's 4 * category + level - 1; the explosif
// entries come last, as isThrownWeapon expects.
constexpr WeaponElement kWeaponElements[kWeaponCount] = {
    {"<arme lvl=\"1\" cat=\"pistolet\">",
     "<animation>_onehanded</animation><proprietes temps_recharge=\"3\" deviance_h=\"1.5\" dist_deb_att=\"3\" vitesse=\"4.7\" zoom=\"0\" decalage_h=\"0\" cadence=\"2.5\" decalage_v=\"1\" tirs=\"12\" balles_par_tir=\"1\" degats_max=\"20\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"1.5\"/></arme>"},
    {"<arme lvl=\"2\" cat=\"pistolet\">",
     "<animation>_onehanded</animation><proprietes temps_recharge=\"3\" deviance_h=\"2\" dist_deb_att=\"3\" vitesse=\"4.7\" zoom=\"0\" decalage_h=\"0\" cadence=\"2\" decalage_v=\"1\" tirs=\"7\" balles_par_tir=\"1\" degats_max=\"50\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"2\"/></arme>"},
    {"<arme lvl=\"3\" cat=\"pistolet\">",
     "<animation>_onehanded</animation><proprietes temps_recharge=\"3\" deviance_h=\"1\" dist_deb_att=\"3\" vitesse=\"4.5\" zoom=\"0\" decalage_h=\"0\" cadence=\"5.5\" decalage_v=\"1\" tirs=\"13\" balles_par_tir=\"1\" degats_max=\"20\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"1\"/><droitier/></arme>"},
    {"<arme lvl=\"4\" cat=\"pistolet\">",
     "<animation>_onehanded</animation><proprietes temps_recharge=\"3\" deviance_h=\"2\" dist_deb_att=\"3\" vitesse=\"4.5\" zoom=\"0\" decalage_h=\"0\" cadence=\"1\" decalage_v=\"7\" tirs=\"6\" balles_par_tir=\"1\" degats_max=\"95\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"1\"/></arme>"},
    {"<arme lvl=\"1\" cat=\"f_a_pompe\">",
     "<animation>_m249</animation><proprietes temps_recharge=\"1\" deviance_h=\"3\" dist_deb_att=\"3\" vitesse=\"4.5\" zoom=\"0\" decalage_h=\"0\" cadence=\"1.5\" decalage_v=\"1\" tirs=\"3\" balles_par_tir=\"3\" degats_max=\"33\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"3\"/></arme>"},
    {"<arme lvl=\"2\" cat=\"f_a_pompe\">",
     "<animation>_carbine</animation><proprietes temps_recharge=\"3\" deviance_h=\"3\" dist_deb_att=\"3\" vitesse=\"4.4\" zoom=\"0\" decalage_h=\"0\" cadence=\"0.75\" decalage_v=\"1\" tirs=\"5\" balles_par_tir=\"4\" degats_max=\"25\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"3\"/></arme>"},
    {"<arme lvl=\"3\" cat=\"f_a_pompe\">",
     "<animation>_m249</animation><proprietes temps_recharge=\"3\" deviance_h=\"4\" dist_deb_att=\"3\" vitesse=\"4.4\" zoom=\"0\" decalage_h=\"0\" cadence=\"1\" decalage_v=\"1\" tirs=\"7\" balles_par_tir=\"5\" degats_max=\"20\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"4\"/></arme>"},
    {"<arme lvl=\"4\" cat=\"f_a_pompe\">",
     "<animation>_m249</animation><proprietes temps_recharge=\"3\" deviance_h=\"5\" dist_deb_att=\"3\" vitesse=\"4\" zoom=\"0\" decalage_h=\"0\" cadence=\"2\" decalage_v=\"1\" tirs=\"10\" balles_par_tir=\"6\" degats_max=\"18\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"5\"/></arme>"},
    {"<arme lvl=\"1\" cat=\"light_rifle\">",
     "<animation>_carbine</animation><proprietes temps_recharge=\"3\" deviance_h=\"0.75\" dist_deb_att=\"3\" vitesse=\"4.5\" zoom=\"0\" decalage_h=\"0\" cadence=\"8\" decalage_v=\"0.25\" tirs=\"17\" balles_par_tir=\"1\" degats_max=\"20\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"0.75\"/><automatique/></arme>"},
    {"<arme lvl=\"2\" cat=\"light_rifle\">",
     "<animation>_mp5</animation><proprietes temps_recharge=\"3\" deviance_h=\"1\" dist_deb_att=\"3\" vitesse=\"4.5\" zoom=\"0\" decalage_h=\"0\" cadence=\"7\" decalage_v=\"0.5\" tirs=\"23\" balles_par_tir=\"1\" degats_max=\"30\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"1\"/><droitier/><automatique/></arme>"},
    {"<arme lvl=\"3\" cat=\"light_rifle\">",
     "<animation>_carbine</animation><proprietes temps_recharge=\"3\" deviance_h=\"1.5\" dist_deb_att=\"3\" vitesse=\"4.3\" zoom=\"0\" decalage_h=\"0\" cadence=\"9\" decalage_v=\"0.75\" tirs=\"28\" balles_par_tir=\"1\" degats_max=\"25\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"1.5\"/><automatique/></arme>"},
    {"<arme lvl=\"4\" cat=\"light_rifle\">",
     "<animation>_ak47</animation><proprietes temps_recharge=\"3\" deviance_h=\"1.75\" dist_deb_att=\"3\" vitesse=\"4.3\" zoom=\"0\" decalage_h=\"0.75\" cadence=\"10\" decalage_v=\"0.75\" tirs=\"30\" balles_par_tir=\"1\" degats_max=\"20\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"1.75\"/><droitier/><automatique/></arme>"},
    {"<arme lvl=\"1\" cat=\"heavy_rifle\">",
     "<animation>_rifle</animation><proprietes temps_recharge=\"3\" deviance_h=\"1.5\" dist_deb_att=\"3\" vitesse=\"4.4\" zoom=\"0\" decalage_h=\"0\" cadence=\"5.5\" decalage_v=\"1\" tirs=\"25\" balles_par_tir=\"1\" degats_max=\"35\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"1.5\"/><droitier/><automatique/></arme>"},
    {"<arme lvl=\"2\" cat=\"heavy_rifle\">",
     "<animation>_rifle</animation><proprietes temps_recharge=\"3\" deviance_h=\"1\" dist_deb_att=\"3\" vitesse=\"4.4\" zoom=\"0\" decalage_h=\"0\" cadence=\"8\" decalage_v=\"1\" tirs=\"30\" balles_par_tir=\"1\" degats_max=\"30\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"1\"/><automatique/></arme>"},
    {"<arme lvl=\"3\" cat=\"heavy_rifle\">",
     "<animation>_carbine</animation><proprietes temps_recharge=\"3\" deviance_h=\"2\" dist_deb_att=\"3\" vitesse=\"3.9\" zoom=\"0\" decalage_h=\"0\" cadence=\"10\" decalage_v=\"2\" tirs=\"40\" balles_par_tir=\"1\" degats_max=\"40\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"3\"/><automatique/></arme>"},
    {"<arme lvl=\"4\" cat=\"heavy_rifle\">",
     "<animation>_m249</animation><proprietes temps_recharge=\"3\" deviance_h=\"6\" dist_deb_att=\"3\" vitesse=\"3.5\" zoom=\"0\" decalage_h=\"-1\" cadence=\"12\" decalage_v=\"0\" tirs=\"75\" balles_par_tir=\"1\" degats_max=\"50\" degats_min=\"10\" dist_fin_att=\"100\" deviance_v=\"4\"/><automatique/></arme>"},
    {"<arme lvl=\"1\" cat=\"sniper_rifle\">",
     "<animation>_rifle</animation><proprietes temps_recharge=\"3\" deviance_h=\"1.5\" dist_deb_att=\"3\" vitesse=\"4.5\" zoom=\"4\" decalage_h=\"0\" cadence=\"5.1\" decalage_v=\"0.5\" tirs=\"25\" balles_par_tir=\"1\" degats_max=\"25\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"1.5\"/><automatique/></arme>"},
    {"<arme lvl=\"2\" cat=\"sniper_rifle\">",
     "<animation>_rifle</animation><proprietes temps_recharge=\"3\" deviance_h=\"2\" dist_deb_att=\"3\" vitesse=\"4.5\" zoom=\"5\" decalage_h=\"0\" cadence=\"6\" decalage_v=\"0.5\" tirs=\"30\" balles_par_tir=\"1\" degats_max=\"30\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"2\"/><droitier/><automatique/></arme>"},
    {"<arme lvl=\"3\" cat=\"sniper_rifle\">",
     "<animation>_rifle</animation><proprietes temps_recharge=\"3\" deviance_h=\"1.5\" dist_deb_att=\"3\" vitesse=\"4.4\" zoom=\"6\" decalage_h=\"0\" cadence=\"7\" decalage_v=\"0.5\" tirs=\"30\" balles_par_tir=\"1\" degats_max=\"25\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"1.5\"/><automatique/></arme>"},
    {"<arme lvl=\"4\" cat=\"sniper_rifle\">",
     "<animation>_rifle</animation><proprietes temps_recharge=\"3.5\" deviance_h=\"1\" dist_deb_att=\"3\" vitesse=\"4.3\" zoom=\"7\" decalage_h=\"0\" cadence=\"7\" decalage_v=\"1.25\" tirs=\"35\" balles_par_tir=\"1\" degats_max=\"22\" degats_min=\"5\" dist_fin_att=\"50\" deviance_v=\"1\"/><automatique/></arme>"},
    {"<arme lvl=\"1\" cat=\"sniper\">",
     "<animation>_rifle</animation><proprietes temps_recharge=\"3\" deviance_h=\"1\" dist_deb_att=\"10\" vitesse=\"4.5\" zoom=\"14\" decalage_h=\"0\" cadence=\"0.75\" decalage_v=\"0.25\" tirs=\"7\" balles_par_tir=\"1\" degats_max=\"80\" degats_min=\"40\" dist_fin_att=\"100\" deviance_v=\"1\"/><droitier/></arme>"},
    {"<arme lvl=\"2\" cat=\"sniper\">",
     "<animation>_rifle</animation><proprietes temps_recharge=\"3\" deviance_h=\"1\" dist_deb_att=\"10\" vitesse=\"4.5\" zoom=\"16\" decalage_h=\"0\" cadence=\"0.75\" decalage_v=\"0.25\" tirs=\"10\" balles_par_tir=\"1\" degats_max=\"90\" degats_min=\"43\" dist_fin_att=\"100\" deviance_v=\"1\"/></arme>"},
    {"<arme lvl=\"3\" cat=\"sniper\">",
     "<animation>_rifle</animation><proprietes temps_recharge=\"3\" deviance_h=\"2\" dist_deb_att=\"5\" vitesse=\"4.5\" zoom=\"18\" decalage_h=\"0\" cadence=\"1.5\" decalage_v=\"1\" tirs=\"5\" balles_par_tir=\"1\" degats_max=\"40\" degats_min=\"10\" dist_fin_att=\"100\" deviance_v=\"2\"/><automatique/></arme>"},
    {"<arme lvl=\"4\" cat=\"sniper\">",
     "<animation>_rifle</animation><proprietes temps_recharge=\"3\" deviance_h=\"0.5\" dist_deb_att=\"1\" vitesse=\"4\" zoom=\"20\" decalage_h=\"0\" cadence=\"0.75\" decalage_v=\"0.1\" tirs=\"10\" balles_par_tir=\"1\" degats_max=\"100\" degats_min=\"40\" dist_fin_att=\"150\" deviance_v=\"0.5\"/></arme>"},
    {"<arme lvl=\"1\" cat=\"explosif\">",
     "<animation>_hegrenade</animation><proprietes temps_recharge=\"3\" deviance_h=\"1\" dist_deb_att=\"1\" vitesse=\"4.5\" zoom=\"0\" decalage_h=\"0\" cadence=\"1\" decalage_v=\"0\" tirs=\"5\" balles_par_tir=\"0\" degats_max=\"0\" degats_min=\"0\" dist_fin_att=\"50\" deviance_v=\"1\"/><droitier/></arme>"},
    {"<arme lvl=\"2\" cat=\"explosif\">",
     "<animation>_hegrenade</animation><proprietes temps_recharge=\"3\" deviance_h=\"1\" dist_deb_att=\"0.5\" vitesse=\"4.5\" zoom=\"0\" decalage_h=\"0\" cadence=\"1\" decalage_v=\"0\" tirs=\"5\" balles_par_tir=\"0\" degats_max=\"100\" degats_min=\"0\" dist_fin_att=\"7\" deviance_v=\"1\"/></arme>"},
    {"<arme lvl=\"3\" cat=\"explosif\">",
     "<animation>_c4</animation><proprietes temps_recharge=\"3\" deviance_h=\"1\" dist_deb_att=\"1.5\" vitesse=\"4\" zoom=\"0\" decalage_h=\"0\" cadence=\"1\" decalage_v=\"0\" tirs=\"5\" balles_par_tir=\"0\" degats_max=\"100\" degats_min=\"0\" dist_fin_att=\"3\" deviance_v=\"1\"/></arme>"},
    {"<arme lvl=\"4\" cat=\"explosif\">",
     "<animation>_m249</animation><proprietes temps_recharge=\"3\" deviance_h=\"1\" dist_deb_att=\"0.5\" vitesse=\"3.5\" zoom=\"0\" decalage_h=\"0\" cadence=\"1\" decalage_v=\"8\" tirs=\"3\" balles_par_tir=\"0\" degats_max=\"100\" degats_min=\"0\" dist_fin_att=\"10\" deviance_v=\"1\"/><droitier/></arme>"},
};

// Calls `put` with each piece of the document in order.
template <class Put>
constexpr void eachDocumentPiece(Put put)
{
    // parseWeaponDocument reads only the element children of the root, in order, so each weapon's
    // position in this walk becomes its record index.
    put("<!DOCTYPE Armes><armes_vt>");
    for (int i = 0; i < kWeaponCount; ++i) {
        put(kWeaponElements[i].start);
        put("<nom>");
        // The name goes in as raw text, unescaped, so it must hold no markup characters for the
        // document to stay well formed.
        put(kWeaponNames[i]);
        put("</nom>");
        put(kWeaponElements[i].rest);
    }
    put("</armes_vt>");
}

// Walks the same pieces as kDocumentText's fill, so the array it sizes holds exactly the text, and
// a change to the pieces changes both together.
constexpr size_t documentLength()
{
    size_t n = 0;
    eachDocumentPiece([&n](std::string_view piece) { n += piece.size(); });
    return n;
}

// Put together while compiling, with its closing NUL.
constexpr auto kDocumentText = [] {
    // One byte over the text's length and value-initialised, so the last byte is never written and
    // stays the closing NUL.
    std::array<char, documentLength() + 1> text{};
    size_t at = 0;
    // The writes run in a constant evaluation, so an index past the array would stop the build
    // rather than overrun it.
    eachDocumentPiece([&](std::string_view piece) {
        for (char c : piece)
            text[at++] = c;
    });
    return text;
}();

} // namespace

// Points into the static array built above, so the text lives for the whole program and ends in
// the NUL of its last byte.
const char* const kWeaponDocument = kDocumentText.data();

namespace {

// Converts to Latin-1, copies at most cap - 1 bytes and writes the NUL after them, so cap must be
// at least 1; a 40-character text into a 32-byte field keeps 31 characters and sets out[31] to
// zero.
void copyText(char* out, size_t cap, const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const size_t n = std::min(cap - 1, size_t(bytes.size()));
    std::memcpy(out, bytes.constData(), n);
    out[n] = '\0';
}

// The models keep at most 29 characters of a name.
void cutCopy(char* out, size_t cap, const char* in, size_t inCap)
{
    // strnlen stops at inCap, so a source array filled to its end without a NUL is not read past;
    // n is then the smaller of that length and cap - 1.
    const size_t n = std::min(cap - 1, strnlen(in, inCap));
    std::memcpy(out, in, n);
    out[n] = '\0';
}

} // namespace

// Every record starts from WeaponDef's defaults with kind 1 and soundSlot 68 + i, so consecutive
// records get consecutive slots; parseWeaponDocument sets neither field, so both survive it.
void initialWeaponDefs(WeaponDef* records, int count)
{
    for (int i = 0; i < count; ++i) {
        records[i] = WeaponDef{};
        records[i].kind = 1;
        records[i].soundSlot = 68 + i;
    }
}

// Fills records from the document's weapon elements in order, writing over them in place: call
// initialWeaponDefs first, since any field the document leaves out keeps the value already in the
// record.
bool parseWeaponDocument(const char* text, WeaponDef* records, int count)
{
    QDomDocument doc("Armes");
    // Qt keeps the part it built before a fault, so a text that is not well formed would load half
    // read: refuse it whole.
    if (!doc.setContent(QString::fromUtf8(text)))
        return false;
    const QDomElement root = doc.documentElement();
    // A parsed text with no root element is refused like a malformed one, before any record is
    // touched.
    if (root.isNull())
        return false;
    int n = 0;
    // Only element children count toward n, so comments and text between weapons are skipped, and
    // elements past count are ignored.
    for (QDomNode child = root.firstChild(); !child.isNull() && n < count; child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        WeaponDef& w = records[n];
        // Flags are set only by the presence of their elements, so they are cleared first;
        // otherwise a record reused from an earlier parse would keep flags its new element lacks.
        w.droitier = w.unsil = w.automatique = false;
        for (QDomNode field = child.firstChild(); !field.isNull(); field = field.nextSibling()) {
            if (!field.isElement())
                continue;
            const QDomElement e = field.toElement();
            const QString tag = e.tagName();
            // Each child is matched by tag name: an unknown tag is passed over, and a repeated tag
            // overwrites what the earlier one set.
            if (tag == "proprietes") {
                auto num = [&](const char* name) { return e.attribute(name, "55").toDouble(); };
                w.temps_recharge = float(num("temps_recharge"));
                w.deviance_h = float(num("deviance_h"));
                w.dist_deb_att = float(num("dist_deb_att"));
                w.vitesse = float(e.attribute("vitesse", "5").toDouble());
                // zoom is truncated toward zero, so an attribute of 4.9 would give 4.
                w.zoom = int(num("zoom"));
                w.decalage_h = float(num("decalage_h"));
                w.cadence = float(num("cadence"));
                w.decalage_v = float(num("decalage_v"));
                // tirs and balles_par_tir go through toInt, which gives 0 for a decimal such as
                // 2.5 rather than rounding it.
                w.tirs = e.attribute("tirs", "55").toInt();
                w.balles_par_tir = e.attribute("balles_par_tir", "55").toInt();
                w.degats_max = float(num("degats_max"));
                w.degats_min = float(num("degats_min"));
                w.dist_fin_att = float(num("dist_fin_att"));
                w.deviance_v = float(num("deviance_v"));
            } else if (tag == "nom") {
                // Both text fields go through copyText, cut to fit the record's fixed arrays.
                copyText(w.nom, sizeof w.nom, e.text());
            } else if (tag == "animation") {
                copyText(w.animation, sizeof w.animation, e.text());
            } else if (tag == "unsil") {
                w.unsil = true;
            } else if (tag == "droitier") {
                w.droitier = true;
            } else if (tag == "automatique") {
                w.automatique = true;
            }
        }
        // n moves on for every element child, even one with no known field, so record n always
        // matches the n-th element.
        ++n;
    }
    // True also when the document has fewer weapons than count: the records past them stay as they
    // were.
    return true;
}

// Copies a record into the external and view models: the shared fields go to both, the spread,
// offsets and speed only to ext, and the fitted shot and reload speeds only to view.
void applyWeaponToModels(const WeaponDef& w, Model_MDL& ext, Model_MDL& view)
{
    for (Model_MDL* m : {&ext, &view}) {
        m->kind = w.kind;
        cutCopy(m->animSuffix, sizeof m->animSuffix, w.animation, sizeof w.animation);
        cutCopy(m->weaponName, sizeof m->weaponName, w.nom, sizeof w.nom);
        m->maxZoom = w.zoom;
        m->tirs = w.tirs;
        // Damage and range values are truncated to int here, so the data set's dist_deb_att of 0.5
        // becomes 0 on the models.
        m->degats_max = int(w.degats_max);
        m->degats_min = int(w.degats_min);
        m->dist_deb_att = int(w.dist_deb_att);
        m->dist_fin_att = int(w.dist_fin_att);
        m->soundSlot = w.soundSlot;
        m->unsil = w.unsil;
        m->automatique = w.automatique;
        m->balles_par_tir = w.balles_par_tir;
    }
    // ext's zoomLevel is set to the same value as maxZoom.
    ext.zoomLevel = w.zoom;
    ext.deviance_h = w.deviance_h;
    ext.deviance_v = w.deviance_v;
    ext.decalage_h = w.decalage_h;
    ext.decalage_v = w.decalage_v;
    ext.vitesse = w.vitesse;
    // ext gets a zero shootSpeed and nothing fitted from cadence or temps_recharge; those reach
    // only view.
    ext.shootFrames = -1;
    ext.shootSpeed = 0;
    ext.isViewModel = false;

    view.shootFrames = -1;
    view.fitShootSpeed(w.cadence);
    view.droitier = w.droitier;
    view.isViewModel = true;
    view.fitReloadSpeed(w.temps_recharge); // after balles_par_tir, which chooses reload or insert
}

namespace {
// A weapon fires again as soon as its shoot sequence has played, and the sequence ends as it reaches its last
// frame, short of the 1/cadence it is fitted to (7/8 of it with the data set's 8-frame sequences); frames
// only lengthen the gap. A quarter over the fastest cadence covers it.
constexpr double kShotPaceMargin = 1.25;
// A throw waits for its throw or drop sequence, not for its cadence: 0.6-0.65 s in the data set, where every
// throwable's cadence gives 1 s.
constexpr double kThrowPaceMargin = 2.0;

// A second of fire at once, and one trigger pull more: what a link stalled for a second delivers together.
platform::TokenRate paceOf(double perSecond, double pull) { return {perSecond, perSecond + pull}; }
} // namespace

// shots is the highest cadence × balles_par_tir among firing weapons, pellets their largest
// balles_par_tir, and throws the highest cadence of weapons with no pellets; an empty table gives
// zero rates with bursts of 0 and 1.
FirePace firePace(const WeaponDef* records, int count)
{
    double shots = 0, pellets = 0, throws = 0;
    for (int i = 0; i < count; ++i) {
        const WeaponDef& w = records[i];
        // A balles_par_tir of zero or less puts a weapon with the throws, as every explosif entry
        // in the data set has 0.
        if (w.balles_par_tir > 0) {
            shots = std::max(shots, double(w.cadence) * w.balles_par_tir);
            pellets = std::max(pellets, double(w.balles_par_tir));
        } else {
            throws = std::max(throws, double(w.cadence));
        }
    }
    // With the compiled-in data: shots 12 (6 pellets at cadence 2, or 1 at cadence 12), pellets 6
    // and throws 1, so firing gets {15, 21} and throwing {2, 3}.
    return {paceOf(shots * kShotPaceMargin, pellets), paceOf(throws * kThrowPaceMargin, 1)};
}

const FirePace& gameFirePace()
{
    // Built once, on the first call, from a fresh parse of the compiled-in document, and C++ runs
    // that initialisation once even when threads race to it; if the parse were refused, the
    // records would keep initialWeaponDefs's values.
    static const FirePace pace = [] {
        WeaponDef records[kWeaponCount];
        initialWeaponDefs(records, kWeaponCount);
        parseWeaponDocument(kWeaponDocument, records, kWeaponCount);
        return firePace(records, kWeaponCount);
    }();
    return pace;
}
