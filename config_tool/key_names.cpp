// French key names and the Qt key and mouse button to virtual-key code tables.
#include "config_tool/key_names.h"

#include "platform/window/keymap.h"

#include <QChar>

QString keyName(int code)
{
    // Codes 96 to 105 are named "num 0" to "num 9": 100 gives "num 4".
    if (code >= 96 && code <= 105)
        return QStringLiteral("num ") + QString::number(code - 96);
    // Codes 112 to 123 are named F1 to F12: 121 gives "F10".
    if (code >= 112 && code <= 123)
        return QStringLiteral("F") + QString::number(code - 111);
    switch (code) {
    // Codes 1, 2, 4, 5 and 6 are the codes that mouseButtonToVk produces.
    case 1: return QStringLiteral("Clic G");
    case 2: return QStringLiteral("Clic D");
    case 3: return QStringLiteral("Cancel");
    case 4: return QStringLiteral("Clic R");
    case 5: return QStringLiteral("Clic X1");
    case 6: return QStringLiteral("Clic X2");
    case 8: return QStringLiteral("Back");
    case 9: return QStringLiteral("Tab");
    case 12: return QStringLiteral("Clear");
    case 13: return QStringLiteral("Entrer");
    case 16: return QStringLiteral("Shift");
    case 17: return QStringLiteral("Ctrl");
    case 18: return QStringLiteral("Alt");
    case 19: return QStringLiteral("Pause");
    case 20: return QStringLiteral("MAJ LK");
    case 27: return QStringLiteral("Echape");
    case 32: return QStringLiteral("Espace");
    case 33: return QStringLiteral("Page UP");
    case 34: return QStringLiteral("Page Dn");
    case 35: return QStringLiteral("Fin");
    case 36: return QStringLiteral("Home");
    case 37: return QStringLiteral("fleche G");
    case 38: return QStringLiteral("flech H");
    case 39: return QStringLiteral("fleche D");
    case 40: return QStringLiteral("fleche B");
    case 42: return QStringLiteral("Imprimer");
    case 44: return QStringLiteral("Print Scr");
    case 45: return QStringLiteral("Insert");
    case 46: return QStringLiteral("Suppr");
    case 47: return QStringLiteral("Aide");
    case 91: return QStringLiteral("Win keft");
    case 92: return QStringLiteral("Win Right");
    case 93: return QStringLiteral("Win apps");
    case 95: return QStringLiteral("Sleep");
    case 106: return QStringLiteral("*");
    case 107: return QStringLiteral("+");
    case 108: return QStringLiteral("sep");
    case 109: return QStringLiteral("-");
    case 111: return QStringLiteral("/");
    case 144: return QStringLiteral("num lock");
    case 145: return QStringLiteral("scroll");
    case 160: return QStringLiteral("Shift G");
    case 161: return QStringLiteral("Shift D");
    case 162: return QStringLiteral("Ctrl G");
    case 163: return QStringLiteral("Ctrl D");
    case 164: return QStringLiteral("Alt G");
    case 165: return QStringLiteral("Alt D");
    // These codes have no name of their own here and show as "Inconnu" instead of a character.
    case 21: case 23: case 24: case 25: case 28: case 29: case 30: case 31: case 41: case 43: case 110:
        return QStringLiteral("Inconnu");
    default:
        // Any other code shows as the Latin-1 character of that code.
        return QString(QChar(static_cast<ushort>(code & 0xFFFF)));
    }
}

int qtKeyToVk(int qtKey)
{
    // F1 to F12 map to 112 to 123, so F10 gives 121.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return 112 + (qtKey - Qt::Key_F1);
    // Digit keys give the keypad codes 96 to 105, so Key_5 gives 101. qtKeyEventToVk turns top-row
    // digits into 48 to 57 before it calls this function.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 96 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab: return 9;
    // Backtab, which Qt reports for Shift+Tab, gives 8 like Backspace, not 9.
    case Qt::Key_Backtab:
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Pause: return 19;
    case Qt::Key_Print: return 42;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Home: return 36;
    case Qt::Key_End: return 35;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    // Alt and AltGr give the left and right Alt codes, 164 and 165, which gameRecordsCode rejects.
    case Qt::Key_Alt: return 164;
    case Qt::Key_AltGr: return 165;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    // AZERTY top row, unshifted: & é " ' ( - è _ ç à are the digit keys 1 to 9 and 0.
    case Qt::Key_Ampersand: return 49;
    case Qt::Key_Eacute: return 50;
    case Qt::Key_QuoteDbl: return 51;
    case Qt::Key_Apostrophe: return 52;
    case Qt::Key_ParenLeft: return 53;
    case Qt::Key_Minus: return 54;
    case Qt::Key_Egrave: return 55;
    case Qt::Key_Underscore: return 56;
    case Qt::Key_Ccedilla: return 57;
    case Qt::Key_Agrave: return 48;
    // The tilde and the back quote take the codes of the é and è keys, 50 and 55.
    case Qt::Key_AsciiTilde: return 50;
    case Qt::Key_QuoteLeft: return 55;
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    // Comma gives 108, which keyName shows as "sep". Period gives 110, which gameRecordsCode
    // accepts.
    case Qt::Key_Comma: return 108;
    case Qt::Key_Period: return 110;
    case Qt::Key_Slash: return 111;
    // Qt's letter keys equal the uppercase ASCII codes 65 to 90 and pass through unchanged. Qt's
    // special keys, such as Key_Escape, are far above 255.
    default: return qtKey;
    }
}

int qtKeyEventToVk(int qtKey, Qt::KeyboardModifiers modifiers, unsigned nativeScanCode)
{
    // Checked first, so a keypad digit goes through qtKeyToVk to 96..105 rather than to the
    // top-row codes below.
    if (modifiers & Qt::KeypadModifier) {
        // The keypad's own keys carry the keypad codes; its decimal key has none the game receives.
        switch (qtKey) {
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        case Qt::Key_Period:
        case Qt::Key_Comma:
        // Delete, Period and Comma all give 110 when they come from the keypad.
        case Qt::Key_Delete: return 110; // the decimal key the game types "." with
        case Qt::Key_Slash: return 111;
        default: return qtKeyToVk(qtKey);
        }
    }
    // A top-row digit gives its ASCII code, 48 to 57: Key_7 gives 55.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    // The key itself, as the game's window layer names it from the X keyboard map: the same table.
    if (nativeScanCode && qtKey < Qt::Key_Escape) {
        const platform::XKeyCode key = platform::xKeycodeToVk(nativeScanCode);
        if (key.vk)
            return key.systemKey ? 0 : key.vk;
    }
    // Without the key code, the AZERTY symbol keys by the code Windows (and the game) gives their key.
    switch (qtKey) {
    // Each group lists the symbols of one AZERTY key, so "," and "?" both give 188.
    case Qt::Key_Comma:
    case Qt::Key_Question: return 188;
    case Qt::Key_Semicolon:
    case Qt::Key_Period: return 190;
    case Qt::Key_Colon:
    case Qt::Key_Slash: return 191;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
    case Qt::Key_BraceRight: return 187;
    case Qt::Key_ParenRight:
    case Qt::Key_degree:
    case Qt::Key_BracketRight: return 219;
    // A non-keypad asterisk reaches here only because the keypad case has already returned 106.
    case Qt::Key_Asterisk:
    case Qt::Key_mu: return 220;
    case Qt::Key_AsciiCircum:
    case Qt::Key_Dead_Circumflex:
    case Qt::Key_Dead_Diaeresis: return 221;
    case Qt::Key_twosuperior: return 222;
    case Qt::Key_Exclam:
    case Qt::Key_section: return 223;
    case Qt::Key_Dollar:
    case Qt::Key_sterling: return 186;
    case Qt::Key_Ugrave:
    case Qt::Key_Percent: return 192;
    case Qt::Key_Less:
    case Qt::Key_Greater: return 226;
    case Qt::Key_Super_L: return 91;
    case Qt::Key_Super_R: return 92;
    case Qt::Key_Menu: return 93;
    // Everything else gets the general mapping: Key_Eacute gives 50.
    default: return qtKeyToVk(qtKey);
    }
}

bool gameRecordsCode(int code)
{
    // Accepted here are space, the paging and arrow keys, the digits, the letters with the Windows
    // keys, the keypad digits with * and +, the symbol keys, and the keypad decimal key 110.
    if ((code >= 32 && code <= 40) || (code >= 48 && code <= 57) || (code >= 65 && code <= 93) ||
        (code >= 96 && code <= 107) || (code >= 186 && code <= 192) || (code >= 219 && code <= 223) || code == 226 || code == 110)
        return true;
    // 112 to 126 cover F1 to F15, with 121 (F10) the only one excluded.
    if (code >= 112 && code <= 126)
        return code != 121; // F10 is a system key, like Alt
    switch (code) {
    case 1:  // left and right mouse buttons: the game copies those two into the key table
    case 2:
    case 8:
    case 9:
    case 13:
    case 16:
    case 17:
    case 19:
    case 27:
    case 45:
    case 46:
    case 109:
    case 111: return true;
    // Refused here are, for example, Alt (18 and 164/165), Caps Lock (20), Num Lock (144), Scroll
    // Lock (145), mouse buttons 4 to 6, and the 0 that qtKeyEventToVk gives for system keys.
    default: return false;
    }
}

int mouseButtonToVk(int button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    case Qt::XButton1: return 5;
    // The second extra button and any other button all give 6.
    default: return 6;
    }
}
