// Test helper: a logical font created and selected into a context of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/Fonts.h"

namespace qel {

// Owns the font and the context for the life of the object. The members are initialised in order
// of declaration, so the context and the font both exist when the constructor body selects one
// into the other.
class TSelectedFont {
public:
    explicit TSelectedFont(const TLogFont& lf) : fFont(CreateFontIndirect(lf)) { fOld = SelectObject(fDC, fFont); }
    TSelectedFont(std::u16string_view face, int32_t height, int32_t weight = FW_NORMAL, bool italic = false)
        : TSelectedFont(MakeLogFont(face, height, weight, italic)) {}
    ~TSelectedFont() {
        // The earlier font goes back first, because GDI does not allow a font to be deleted while
        // it is selected into a context.
        SelectObject(fDC, fOld);
        DeleteObject(fFont);
    }
    static TLogFont MakeLogFont(std::u16string_view face, int32_t height, int32_t weight = FW_NORMAL,
                                bool italic = false) {
        TLogFont lf;
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfItalic = italic ? 1 : 0;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfFaceName = face;
        return lf;
    }
    TDeviceContext& DC() { return fDC; }
    // The getters use EXPECT because a fatal ASSERT returns without a value and does not compile
    // in a function that returns one.
    TFontFileInfo Info() {
        TFontFileInfo info;
        EXPECT_TRUE(GetFontFileInfo(fDC, info));
        return info;
    }
    std::string FileName() { return std::filesystem::path(Info().Path).filename().string(); }
    TTextMetric Metrics() {
        TTextMetric tm;
        EXPECT_TRUE(GetTextMetrics(fDC, tm));
        return tm;
    }
    TOutlineTextMetric OutlineMetrics() {
        TOutlineTextMetric otm;
        EXPECT_TRUE(GetOutlineTextMetrics(fDC, otm));
        return otm;
    }
    int32_t Width(char32_t c) {
        int32_t w = -1;
        // First and last character are the same, so the range yields one width and a single
        // integer is room enough.
        EXPECT_TRUE(GetCharWidth32(fDC, c, c, &w));
        return w;
    }
    int32_t Extent(std::u16string_view text) {
        TSize size;
        EXPECT_TRUE(GetTextExtentPoint32(fDC, text.data(), int(text.size()), size));
        return size.cx;
    }
    std::vector<uint8_t> Table(const char* tag) {
        uint32_t size = GetFontData(fDC, FontTableTag(tag), 0, nullptr, 0);
        // A font without the table gives an empty vector and no test failure, so a test can ask
        // whether a table is there. The first call passes no buffer and only learns the size.
        if (size == GDI_ERROR) return {};
        std::vector<uint8_t> data(size);
        EXPECT_EQ(GetFontData(fDC, FontTableTag(tag), 0, data.data(), size), size);
        return data;
    }

private:
    TDeviceContext fDC;
    HFONT fFont;
    HFONT fOld;
};

}  // namespace qel
