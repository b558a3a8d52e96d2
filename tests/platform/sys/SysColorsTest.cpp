/*
 * Checks GetSysColor against a table of fixed colours, one lookup per row, so the result does not
 * depend on the desktop the tests run on. Colours are written as 0xBBGGRR: the highlight 0xD77800
 * is blue 0xD7, green 0x78, red 0.
 */
#include <gtest/gtest.h>

#include "platform/sys/SysColors.h"

namespace qel {
namespace {

TEST(SysColors, DefaultWindowsScheme) {
    struct {
        // A plain int, so the table can also hold numbers without a named constant, such as 25,
        // and ones outside the range, such as -1 and 255, which must give 0.
        int Index;
        uint32_t Color;
    } cases[] = {
        {COLOR_SCROLLBAR, 0xC8C8C8},
        {COLOR_BACKGROUND, 0x000000},
        {COLOR_ACTIVECAPTION, 0xD1B499},
        {COLOR_INACTIVECAPTION, 0xDBCDBF},
        {COLOR_MENU, 0xF0F0F0},
        {COLOR_WINDOW, 0xFFFFFF},
        {COLOR_WINDOWFRAME, 0x646464},
        {COLOR_MENUTEXT, 0x000000},
        {COLOR_WINDOWTEXT, 0x000000},
        {COLOR_CAPTIONTEXT, 0x000000},
        {COLOR_ACTIVEBORDER, 0xB4B4B4},
        {COLOR_INACTIVEBORDER, 0xFCF7F4},
        {COLOR_APPWORKSPACE, 0xABABAB},
        {COLOR_HIGHLIGHT, 0xD77800},
        {COLOR_HIGHLIGHTTEXT, 0xFFFFFF},
        {COLOR_BTNFACE, 0xF0F0F0},
        {COLOR_BTNSHADOW, 0xA0A0A0},
        {COLOR_GRAYTEXT, 0x6D6D6D},
        {COLOR_BTNTEXT, 0x000000},
        {COLOR_INACTIVECAPTIONTEXT, 0x000000},
        {COLOR_BTNHIGHLIGHT, 0xFFFFFF},
        {COLOR_3DDKSHADOW, 0x696969},
        {COLOR_3DLIGHT, 0xE3E3E3},
        {COLOR_INFOTEXT, 0x000000},
        {COLOR_INFOBK, 0xE1FFFF},
        {25, 0x000000},
        {COLOR_HOTLIGHT, 0xCC6600},
        {COLOR_GRADIENTACTIVECAPTION, 0xEAD1B9},
        {COLOR_GRADIENTINACTIVECAPTION, 0xF2E4D7},
        {COLOR_MENUHILIGHT, 0xD77800},
        {COLOR_MENUBAR, 0xF0F0F0},
        // Aliases and unknown indices.
        {COLOR_3DFACE, 0xF0F0F0},
        {COLOR_DESKTOP, 0x000000},
        {31, 0},
        {255, 0},
        {-1, 0},
    };
    // The index is printed on failure because several rows share a colour.
    for (auto c : cases) EXPECT_EQ(GetSysColor(c.Index), c.Color) << c.Index;
}

}  // namespace
}  // namespace qel
