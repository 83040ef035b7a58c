/*
 * Supplies the constant design of the window, its label and its menu, which hosts receive through
 * Design() before a Form1 exists; Form_Load later overrides the window's size and the label's
 * size, font size and caption.
 */
#include <array>

#include "app/form1.h"

namespace orvanel {

namespace {

using runtime::kBlack;
using runtime::kWhite;
using runtime::MenuItemDesign;

// A third value names the parent item, so three entries sit under Display.
constexpr std::array<MenuItemDesign, 8> kMenu = {{
    {Form1::mnuExit, u"E&xit"},
    {Form1::mnuPrev, u"Pre&vious"},
    {Form1::mnuPrint, u"&Save"},
    {Form1::mnuDisplay, u"Display"},
    {Form1::mnuColor, u"Color", Form1::mnuDisplay},
    {Form1::mnuBW, u"BlackWhite", Form1::mnuDisplay},
    {Form1::mnuWB, u"WhiteBlack", Form1::mnuDisplay},
    {Form1::mnuSpin, u"SPIN"},
}};

constexpr runtime::FormDesign kDesign{
    .caption = u"                             Orvanel",
    .backColor = kBlack,
    .foreColor = kWhite,
    .innerWidth = 9915,
    .innerHeight = 5190,
    .font = {u"Arial", 12, true},
    .labelWidth = 9915,
    .labelHeight = 5190,
    .labelBackColor = kBlack,
    .labelForeColor = kWhite,
    .labelFont = {u"Microsoft Sans Serif", 20.25f, true},
    .menu = kMenu,
};

}  // namespace

const runtime::FormDesign& Form1::Design() {
    return kDesign;
}

}  // namespace orvanel
