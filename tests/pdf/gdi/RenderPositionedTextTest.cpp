// Text placed character by character from recorded advances: every
// character (or shaped cluster) starts where the advances put it, on pages
// recorded at 96 and at 720 units per inch, and the readers copy the text
// as it was recorded. Positions are read back with mutool's trace device,
// the text with pdftotext and mutool's structured text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"
#include "platform/fonts/TextShaper.h"
#include "platform/sys/Utf16.h"
#include "platform/text/CodePages.h"
#include "tests/support/SelectedFont.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using namespace qel::emf;

namespace {

using TP = TPdfCanvasRenderMetaFileTextPositioning;
using TC = TPdfCanvasRenderMetaFileTextClipping;

// The text of an XML attribute value with its character references.
std::u16string XmlText(const std::string& v) {
    std::u16string out;
    for (size_t i = 0; i < v.size();) {
        if (v.compare(i, 3, "&#x") == 0) {
            const size_t end = v.find(';', i);
            AppendCodePoint(out, char32_t(std::stoul(v.substr(i + 3, end - i - 3), nullptr, 16)));
            i = end + 1;
            continue;
        }
        static const std::pair<const char*, char16_t> kNamed[] = {
            {"&amp;", u'&'}, {"&lt;", u'<'}, {"&gt;", u'>'}, {"&quot;", u'"'}, {"&apos;", u'\''}};
        bool named = false;
        for (auto [name, c] : kNamed) {
            if (v.compare(i, std::strlen(name), name) == 0) {
                out.push_back(c);
                i += std::strlen(name);
                named = true;
                break;
            }
        }
        if (named) continue;
        const size_t start = i++;
        while (i < v.size() && (uint8_t(v[i]) & 0xC0) == 0x80) ++i;
        out += Utf8ToUtf16(v.substr(start, i - start));
    }
    return out;
}

// The x of every glyph filled, in the order drawn (a glyph filled and
// stroked is traced twice).
std::vector<double> TracedGlyphX(const std::string& trace) {
    std::vector<double> out;
    static const std::regex kGlyph(R"re(<g [^>]*\bx="([-0-9.e]+)")re");
    for (size_t at = trace.find("<fill_text"); at != std::string::npos; at = trace.find("<fill_text", at + 1)) {
        const std::string text = trace.substr(at, trace.find("</fill_text>", at) - at);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kGlyph); it != std::sregex_iterator(); ++it)
            out.push_back(std::stod((*it)[1].str()));
    }
    return out;
}

// mutool's structured text: the characters, and how many lines hold them.
struct TStext {
    std::u16string Text;
    size_t Lines = 0;
};
TStext ReadStext(const std::string& stext) {
    TStext s;
    static const std::regex kChar(R"re(<char [^>]*\bc="([^"]*)")re");
    for (auto it = std::sregex_iterator(stext.begin(), stext.end(), kChar); it != std::sregex_iterator(); ++it)
        s.Text += XmlText((*it)[1].str());
    s.Lines = qeltest::Count(stext, "<line ");
    return s;
}

// pdftotext's text without the page's line ends and the embedding marks it
// puts around right-to-left text.
std::u16string Extracted(const std::string& utf8) {
    std::u16string out;
    for (char16_t c : Utf8ToUtf16(utf8))
        if (c != u'\n' && c != u'\f' && c != 0x202B && c != 0x202C) out.push_back(c);
    return out;
}

struct TPositionedCase {
    const char* Name;
    int Dpi;  // logical units per inch of the recording
    const char16_t* Face;
    std::u16string Text;
    bool Shaping = false;
    double Spread = 0;       // em added to every character's advance
    double SpaceSpread = 0;  // em added to every space's
    int Weight = 400;
    int WidthPercent = 0;  // lfWidth as a share of the height, 0 for none
    bool Rtl = false;      // one right-to-left run: clusters placed from the right
    // Which readers copy it as recorded (both, unless a reader is known to
    // read a gap of the size as a break).
    bool Poppler = true, Mupdf = true;
};

class RenderPositionedText : public testing::Test {
protected:
    // The record of c at 12 points: the shaped advances of the face (each
    // cluster's on its first unit), spread as the case asks.
    std::vector<int32_t> Advances(const TPositionedCase& c) {
        const int em = 16 * c.Dpi / 96;
        TSelectedFont font(c.Face, -em, c.Weight);
        std::vector<int32_t> dx = ShapedAdvances(font.DC(), c.Text);
        // A width asked for narrows the glyphs by its share of the average.
        double narrow = 1;
        TTextMetric tm;
        if (c.WidthPercent != 0 && GetTextMetrics(font.DC(), tm) && tm.tmAveCharWidth > 0)
            narrow = double(em * c.WidthPercent / 100) / tm.tmAveCharWidth;
        for (size_t i = 0; i < dx.size(); ++i) {
            if (dx[i] == 0) continue;
            dx[i] = int32_t(std::lround(dx[i] * narrow));
            dx[i] += int32_t(std::lround(c.Spread * em));
            if (c.Text[i] == u' ') dx[i] += int32_t(std::lround(c.SpaceSpread * em));
        }
        return dx;
    }

    // c recorded with dx at (100, 200) of 96-dpi pixels, replayed by
    // character positions and saved. The recording is on a device of c's
    // resolution, replayed scaled to 96 per inch, or (mapped) on a 96-dpi
    // device whose mapping makes c's units.
    std::string Saved(const TPositionedCase& c, const std::vector<int32_t>& dx, uint32_t options = 0,
                      std::u16string text = {}, bool mapped = false) {
        const auto units = [&](int pixels) { return pixels * c.Dpi / 96; };
        TEmfWriter w = mapped ? TEmfWriter(600, 400)
                              : TEmfWriter(units(600), units(400), TEmfDevice{c.Dpi, c.Dpi, units(1920), units(1080)});
        if (mapped) {
            w.SetMapMode(MM_ANISOTROPIC);
            w.SetWindowExtEx(c.Dpi, c.Dpi);
            w.SetViewportExtEx(96, 96);
        }
        LogFontW lf;
        lf.lfHeight = -units(16);
        lf.lfWidth = units(16) * c.WidthPercent / 100;
        lf.lfWeight = c.Weight;
        SetFaceName(lf, c.Face);
        w.SelectObject(w.CreateFontIndirect(lf));
        TEmfTextOut t;
        t.reference = {units(100), units(200)};
        t.text = text.empty() ? c.Text : text;
        t.dx = dx;
        t.options = options | (c.Rtl ? uint32_t(ETO_RTLREADING) : 0u);
        w.ExtTextOutW(t);
        TMetafile mf;
        mf.SetBytes(w.Finish());
        TPdfDocument doc;
        doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
        doc.SetUseUniscribe(c.Shaping);
        doc.AddPage();
        const float scale = mapped ? 1 : 96.0f / float(c.Dpi);
        doc.Canvas()->RenderMetaFile(mf, scale, scale, 0, 0, TP::tpExactTextCharacterPositining, 99, 101,
                                     TC::tcClipReference);
        return qeltest::SaveToString(doc);
    }

    // Where each glyph should start: each character's (or cluster's) first
    // unit, in drawing order.
    static std::vector<double> Starts(const TPositionedCase& c, const std::vector<int32_t>& dx) {
        const double unit = 72.0 / c.Dpi, x0 = 100 * 0.75;
        double total = 0;
        for (int32_t d : dx) total += d;
        std::vector<double> starts;
        double along = 0;
        for (size_t i = 0; i < dx.size(); ++i) {
            if (dx[i] != 0 || i == 0) starts.push_back(x0 + (c.Rtl ? total - along - dx[i] : along) * unit);
            along += dx[i];
        }
        if (c.Rtl) std::reverse(starts.begin(), starts.end());
        return starts;
    }
};

TEST_F(RenderPositionedText, GlyphsStartWhereTheAdvancesPutThemAndCopyAsRecorded) {
    for (const char* tool : {"mutool", "pdftotext"})
        if (!qeltest::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    const TPositionedCase cases[] = {
        {"Latin", 96, u"Arial", u"Justified words of a line", false, 0, 0.5},
        {"Latin", 720, u"Arial", u"Justified words of a line", false, 0, 0.7},
        // Poppler leaves out spaces and reads a gap of more than about an
        // em as a column.
        {"Latin, spaces of three em", 720, u"Arial", u"Justified words", false, 0, 3, 400, 0, false, false, true},
        {"Latin, condensed", 720, u"Arial", u"Narrow glyphs here", false, 0, 0.4, 400, 30},
        // Mupdf reads a gap of more than about a tenth of the em between
        // glyphs as a space.
        {"CJK spread", 96, u"AR PL UMing CN", u"春江潮水连海平", false, 0.3, 0, 400, 0, false, true, false},
        {"CJK spread, shaping on", 720, u"AR PL UMing CN", u"海上明月共潮生", true, 0.25, 0, 400, 0, false, true,
         false},
        {"CJK slightly spread", 720, u"AR PL UMing CN", u"滟滟随波千万里", true, 0.08},
        {"CJK synthetic bold", 720, u"AR PL UKai CN", u"春江花月夜", false, 0.2, 0, 700, 0, false, true, false},
        {"a fall-back glyph", 720, u"Arial", u"Ab中cd", false, 0.05},
        {"a fall-back glyph, shaping on", 96, u"Arial", u"Ab中cd é", true, 0.05, 0.5},
        {"surrogate pairs", 96, u"HanaMinB", u"a\U00020000b\U0002A6A5c", false, 0.05},
        {"surrogate pairs, shaping on", 720, u"HanaMinB", u"a\U00020000b\U0002A6A5c", true, 0.05},
        {"Devanagari", 720, u"Noto Sans Devanagari", u"नमस्ते दुनिया", true, 0.05, 0.5},
        {"Devanagari, spaces of two em", 720, u"Noto Sans Devanagari", u"नमस्ते दुनिया", true, 0, 2, 400, 0, false, false,
         true},
        {"Arabic", 720, u"Noto Naskh Arabic", u"سلام عليكم", true, 0, 0.5, 400, 0, true},
    };
    qeltest::TTempDir dir;
    for (const TPositionedCase& c : cases)
        for (bool mapped : {false, true}) {
            if (mapped && c.Dpi == 96) continue;
            SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(c.Dpi) + (mapped ? ", mapped" : ""));
            const std::vector<int32_t> dx = Advances(c);
            ASSERT_EQ(dx.size(), c.Text.size());
            const std::string path = dir.File("positioned.pdf");
            qeltest::WriteFile(path, Saved(c, dx, 0, {}, mapped));
            const std::string pdf = qeltest::ReadFile(path);
            EXPECT_EQ(qeltest::Count(pdf, "BT\n"), 1u);

            auto trace = qeltest::RunCommand("mutool draw -F trace -o - " + qeltest::Quote(path) + " 2>/dev/null");
            ASSERT_EQ(trace.ExitCode, 0) << trace.Output;
            const std::vector<double> drawn = TracedGlyphX(trace.Output), want = Starts(c, dx);
            if (c.Shaping) {
                // Clusters of several glyphs: each cluster's start is some
                // glyph's.
                for (double x : want) {
                    bool found = false;
                    for (double g : drawn) found = found || std::fabs(g - x) <= 0.01;
                    EXPECT_TRUE(found) << "no glyph at " << x;
                }
            } else {
                ASSERT_EQ(drawn.size(), want.size()) << trace.Output;
                for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(drawn[i], want[i], 0.01) << "glyph " << i;
            }

            if (c.Poppler) {
                auto text = qeltest::RunCommand("pdftotext -enc UTF-8 " + qeltest::Quote(path) + " - 2>/dev/null");
                EXPECT_EQ(Extracted(text.Output), c.Text) << text.Output;
            }
            if (c.Mupdf) {
                auto stext = qeltest::RunCommand("mutool draw -F stext -o - " + qeltest::Quote(path) + " 2>/dev/null");
                const TStext s = ReadStext(stext.Output);
                // Mupdf copies a shaped run's marked text, as far as it can map
                // it to the glyphs, not its characters.
                if (!c.Shaping) {
                    EXPECT_EQ(s.Text, c.Text) << stext.Output;
                }
                EXPECT_EQ(s.Lines, 1u) << stext.Output;
            }
        }
}

TEST_F(RenderPositionedText, GlyphIndicesStartWhereTheAdvancesPutThem) {
    for (const char* tool : {"mutool", "pdftotext"})
        if (!qeltest::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    // A record of glyphs, not characters: placed as its advances say, and
    // copied as the characters behind them.
    const TPositionedCase c{"glyph indices", 720, u"Arial", u"Glyph run", false, 0.05, 0.5};
    const std::vector<int32_t> dx = Advances(c);
    TSelectedFont font(c.Face, -120);
    std::u16string glyphs;
    for (char16_t ch : c.Text) glyphs.push_back(char16_t(GetGlyphIndex(font.DC(), ch)));
    qeltest::TTempDir dir;
    const std::string path = dir.File("glyphs.pdf");
    qeltest::WriteFile(path, Saved(c, dx, ETO_GLYPH_INDEX, glyphs));
    auto trace = qeltest::RunCommand("mutool draw -F trace -o - " + qeltest::Quote(path) + " 2>/dev/null");
    const std::vector<double> drawn = TracedGlyphX(trace.Output), want = Starts(c, dx);
    ASSERT_EQ(drawn.size(), want.size()) << trace.Output;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(drawn[i], want[i], 0.01) << "glyph " << i;
    auto text = qeltest::RunCommand("pdftotext -enc UTF-8 " + qeltest::Quote(path) + " - 2>/dev/null");
    EXPECT_EQ(Extracted(text.Output), c.Text) << text.Output;
}

}  // namespace
