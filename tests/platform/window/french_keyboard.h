// The French keyboard for the window tests: every key of its layout with the code Windows gives it, and
// the map that gives an X server that layout through the core protocol.
#pragma once

// Xlib defines macros (None, Bool, Status) that test framework headers use as names: include this last.
#include <X11/Xlib.h>
#include <X11/keysym.h>

struct FrenchKey {
    int keycode; // the key's place (evdev key codes, as Xorg and Xvfb number them)
    KeySym plain, shifted;
    int vk; // what Windows gives that key on a French keyboard
};

// The whole French layout: the digit row, the three letter rows with their symbol keys, the 102nd key,
// the space bar and the keypad.
inline const FrenchKey kFrench[] = {
    {49, XK_twosuperior, NoSymbol, 222}, {10, XK_ampersand, XK_1, '1'},    {11, XK_eacute, XK_2, '2'},
    {12, XK_quotedbl, XK_3, '3'},        {13, XK_apostrophe, XK_4, '4'},   {14, XK_parenleft, XK_5, '5'},
    {15, XK_minus, XK_6, '6'},           {16, XK_egrave, XK_7, '7'},       {17, XK_underscore, XK_8, '8'},
    {18, XK_ccedilla, XK_9, '9'},        {19, XK_agrave, XK_0, '0'},       {20, XK_parenright, XK_degree, 219},
    {21, XK_equal, XK_plus, 187},
    {24, XK_a, XK_A, 'A'}, {25, XK_z, XK_Z, 'Z'}, {26, XK_e, XK_E, 'E'}, {27, XK_r, XK_R, 'R'},
    {28, XK_t, XK_T, 'T'}, {29, XK_y, XK_Y, 'Y'}, {30, XK_u, XK_U, 'U'}, {31, XK_i, XK_I, 'I'},
    {32, XK_o, XK_O, 'O'}, {33, XK_p, XK_P, 'P'}, {34, XK_dead_circumflex, XK_dead_diaeresis, 221},
    {35, XK_dollar, XK_sterling, 186},
    {38, XK_q, XK_Q, 'Q'}, {39, XK_s, XK_S, 'S'}, {40, XK_d, XK_D, 'D'}, {41, XK_f, XK_F, 'F'},
    {42, XK_g, XK_G, 'G'}, {43, XK_h, XK_H, 'H'}, {44, XK_j, XK_J, 'J'}, {45, XK_k, XK_K, 'K'},
    {46, XK_l, XK_L, 'L'}, {47, XK_m, XK_M, 'M'}, {48, XK_ugrave, XK_percent, 192},
    {51, XK_asterisk, XK_mu, 220},
    {94, XK_less, XK_greater, 226}, {52, XK_w, XK_W, 'W'}, {53, XK_x, XK_X, 'X'}, {54, XK_c, XK_C, 'C'},
    {55, XK_v, XK_V, 'V'}, {56, XK_b, XK_B, 'B'}, {57, XK_n, XK_N, 'N'}, {58, XK_comma, XK_question, 188},
    {59, XK_semicolon, XK_period, 190}, {60, XK_colon, XK_slash, 191}, {61, XK_exclam, XK_section, 223},
    {65, XK_space, NoSymbol, 32},
    {90, XK_KP_Insert, XK_KP_0, 96}, {87, XK_KP_End, XK_KP_1, 97},   {88, XK_KP_Down, XK_KP_2, 98},
    {89, XK_KP_Next, XK_KP_3, 99},   {83, XK_KP_Left, XK_KP_4, 100}, {84, XK_KP_Begin, XK_KP_5, 101},
    {85, XK_KP_Right, XK_KP_6, 102}, {79, XK_KP_Home, XK_KP_7, 103}, {80, XK_KP_Up, XK_KP_8, 104},
    {81, XK_KP_Prior, XK_KP_9, 105}, {91, XK_KP_Delete, XK_KP_Decimal, 110},
    {63, XK_KP_Multiply, NoSymbol, 106}, {106, XK_KP_Divide, NoSymbol, 111},
    {82, XK_KP_Subtract, NoSymbol, 109}, {86, XK_KP_Add, NoSymbol, 107},
};

// Gives each key of the layout its two levels through the core protocol, one request per key as xmodmap
// sends them.
inline void loadCoreFrenchMap(Display* display)
{
    for (const FrenchKey& key : kFrench) {
        KeySym levels[2] = {key.plain, key.shifted};
        XChangeKeyboardMapping(display, key.keycode, 2, levels, 1);
    }
    XSync(display, False);
}

