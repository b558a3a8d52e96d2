// fontinfo NAME: what the font layer resolves a family name to, with the
// metrics of the font at height -1000.
#include <cstdio>

#include "platform/fonts/Fonts.h"
#include "platform/text/CodePages.h"

using namespace qel;

// Asks the font layer for one family at normal weight and prints the file it chose and the
// measurements of the result. The request goes from a TLogFont through a font handle into a device
// context, and the queries then read whatever font is selected there. A missing argument exits
// with 2, a failed query of the file or the metrics with 1.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fontinfo FAMILY-NAME\n");
        return 2;
    }
    TLogFont lf;
    // A negative height sets the em, not the cell, so one em is 1000 units and a printed width of
    // 500 is half an em.
    lf.lfHeight = -1000;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfFaceName = Utf8ToUtf16(argv[1]);

    TDeviceContext dc;
    HFONT font = CreateFontIndirect(lf);
    HFONT old = SelectObject(dc, font);

    TFontFileInfo info;
    TTextMetric tm;
    TOutlineTextMetric otm;
    if (!GetFontFileInfo(dc, info) || !GetTextMetrics(dc, tm) || !GetOutlineTextMetrics(dc, otm)) {
        std::fprintf(stderr, "fontinfo: no TrueType font is installed\n");
        return 1;
    }
    int32_t widthA = 0, widthZhong = 0;
    GetCharWidth32(dc, u'A', u'A', &widthA);
    GetCharWidth32(dc, 0x4E2D, 0x4E2D, &widthZhong);

    std::printf("request:     %s\n", argv[1]);
    std::printf("file:        %s\n", info.Path.c_str());
    std::printf("face index:  %u of %u\n", info.FaceIndex, info.FaceCount);
    std::printf("postscript:  %s\n", info.PostScriptName.c_str());
    std::printf("family:      %s\n", Utf16ToUtf8(info.Family).c_str());
    std::printf("tm ascent:   %d\n", tm.tmAscent);
    std::printf("tm descent:  %d\n", tm.tmDescent);
    std::printf("otm ascent:  %d\n", otm.otmAscent);
    std::printf("otm descent: %d\n", otm.otmDescent);
    std::printf("width A:     %d\n", widthA);
    // Glyph index 0 means the font has no such character, so the width beside it is marked.
    std::printf("width 中:    %d%s\n", widthZhong, GetGlyphIndex(dc, 0x4E2D) ? "" : " (no glyph)");

    // The font has to be out of the context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    return 0;
}
