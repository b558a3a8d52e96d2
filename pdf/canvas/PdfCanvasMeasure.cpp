// Text measurement and simple text boxes on the page canvas.
#include <cmath>

#include "pdf/canvas/PdfCanvas.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "platform/sys/Utf16.h"
#include "platform/text/CodePages.h"
#include "platform/text/LineBreaks.h"

namespace qel {
namespace {

// Bytes of the character at 0-based i: 2 for a lead byte of a double-byte
// code page followed by a trail byte.
size_t CharLength(int codePage, std::string_view text, size_t i) {
    // A lead byte at the very end counts as one byte, so stepping by this length never passes the
    // end of the text.
    return i + 1 < text.size() && IsLeadByte(codePage, uint8_t(text[i])) ? 2 : 1;
}

int CodePageOf(const TPdfPage& page) { return page.Doc() ? int(page.Doc()->CodePage()) : SystemAnsiCodePage(); }

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

float TPdfCanvas::TextWidth(std::string_view text) const { return Page()->TextWidth(text); }

int TPdfCanvas::MeasureText(std::string_view text, float width) const { return Page()->MeasureText(text, width); }

float TPdfCanvas::UnicodeTextWidth(const char16_t* pw) { return pw ? UnicodeTextWidth(std::u16string_view(pw)) : 0; }

// Adds up glyph widths in thousandths of the font size and scales them at the end. Character and
// word spacing are not included; callers that need word space add it themselves.
float TPdfCanvas::UnicodeTextWidth(std::u16string_view text) {
    // U+0000 draws nothing and has no width.
    std::u16string kept;
    if (text.find(u'\0') != std::u16string_view::npos) {
        for (char16_t c : text)
            if (c != 0) kept.push_back(c);
        // The view now points into kept, which is why kept is declared outside this block.
        text = kept;
    }
    TPdfPage* page = Page();
    double a = 0;
    if (auto* tt = dynamic_cast<TPdfFontTrueType*>(page->Font())) {
        TPdfFontTrueType* font = tt->WinAnsiFont();
        // The faces drawing chooses per word.
        const std::vector<TPdfFontTrueType*> chosen = ChosenFonts(font, text);
        for (size_t i = 0; i < text.size();) {
            char32_t c;
            // Read before i moves on, since chosen is indexed by the first unit of a character. An
            // empty vector leaves every character to the page's font.
            TPdfFontTrueType* face = i < chosen.size() ? chosen[i] : nullptr;
            i += size_t(CodePointAt(text, i, c));
            // A chosen face without a glyph for this character is passed over, and the character
            // is measured by the steps below.
            if (face && face != font && face->GlyphOf(c) != 0) {
                a += face->GetWideCharWidth(c);
                continue;
            }
            int w = font->GetWideCharWidth(c);
            // Measured in the font that draws it.
            if (w == 0 && font->GlyphOf(c) == 0)
                if (TPdfFontTrueType* other = FallbackFontFor(font, c)) w = other->GetWideCharWidth(c);
            // A width still at 0 counts as 600, which at size 10 adds 6 units.
            a += w ? w : 600;
        }
    } else if (TPdfFont* font = page->Font()) {
        // Fonts of other kinds are measured on code page bytes. The step covers both bytes of a
        // double-byte character, and the width lookup takes a position counted from 1.
        const int codePage = CodePageOf(*page);
        std::string s = UnicodeToAnsi(codePage, text);
        for (size_t i = 0; i < s.size(); i += CharLength(codePage, s, i)) a += font->GetAnsiCharWidth(s, int(i) + 1);
    }
    // Widths of 1500 in total at size 12 give 18 units.
    return float(a * page->FontSize() / 1000);
}

void TPdfCanvas::TextOut(float x, float y, std::string_view text) {
    if (!Out()) return;
    BeginText();
    // BT resets the text matrix, so x and y count from the origin of user space and not from
    // earlier text. The move has to come after it, inside the text object.
    MoveTextPointSlanted(x, y, SyntheticItalic());
    ShowText(text, false);
    EndText();
}

float TPdfCanvas::TextWidth(std::u8string_view text) { return UnicodeTextWidth(Utf8ToUtf16(text)); }

void TPdfCanvas::TextOut(float x, float y, std::u8string_view text) { TextOut(x, y, Utf8ToUtf16(text)); }

void TPdfCanvas::TextOut(float x, float y, std::u16string_view text) {
    if (!Out()) return;
    BeginText();
    MoveTextPointSlanted(x, y, SyntheticItalic());
    ShowText(text, false);
    EndText();
}

void TPdfCanvas::TextOutW(float x, float y, std::u16string_view text) { TextOut(x, y, text); }

void TPdfCanvas::TextOutW(float x, float y, const char16_t* pw) {
    if (pw) TextOut(x, y, std::u16string_view(pw));
}

void TPdfCanvas::TextRect(const TPdfRect& r, std::string_view text, TPdfAlignment alignment, bool clipping) {
    TextRectShowing(r, TextWidth(text), alignment, clipping, [&] { ShowText(text, false); });
}

void TPdfCanvas::TextRect(const TPdfRect& r, std::u8string_view text, TPdfAlignment alignment, bool clipping) {
    // The lambda refers to this string, which outlives it because TextRectShowing calls it before
    // returning.
    const std::u16string u = Utf8ToUtf16(text);
    TextRectShowing(r, UnicodeTextWidth(u), alignment, clipping, [&] { ShowText(std::u16string_view(u), false); });
}

// Takes the width already measured and the showing step as a callback, so both text encodings
// share the alignment and clipping.
void TPdfCanvas::TextRectShowing(const TPdfRect& r, float w, TPdfAlignment alignment, bool clipping,
                                 const std::function<void()>& show) {
    // Offsets are rounded to whole units. In a box 100 wide, text of width 40.4 moves by 60 when
    // right-justified and by 30 when centred. Text wider than the box gets a negative offset and
    // starts left of it.
    float dx = 0;
    if (alignment == TPdfAlignment::paRightJustify)
        dx = float(std::nearbyint(r.Right - r.Left - w));
    else if (alignment == TPdfAlignment::paCenter)
        dx = float(std::nearbyint((r.Right - r.Left - w) / 2));
    if (clipping) {
        // A clip can only shrink within a graphics state, so it is undone by restoring the state
        // saved here.
        GSave();
        MoveTo(r.Left, r.Top);
        LineTo(r.Left, r.Bottom);
        LineTo(r.Right, r.Bottom);
        LineTo(r.Right, r.Top);
        Closepath();
        Clip();
        // The clip takes effect at the operator that ends the path, and this one ends it without
        // painting the box.
        NewPath();
    }
    BeginText();
    // The baseline lies 0.85 of the font size below the top edge: Top 700 at size 20 gives 683.
    MoveTextPointSlanted(r.Left + dx, r.Top - 0.85 * Page()->FontSize(), SyntheticItalic());
    show();
    EndText();
    if (clipping) GRestore();
}

// Returns the piece that starts at index, counted from 1, together with the space or line break
// that ends it, and moves index past it. Joining successive pieces therefore gives back the text.
// An index outside the text yields an empty string and stays put.
std::string TPdfCanvas::GetNextWord(std::string_view s, int& index, int codePage) {
    const int n = int(s.size());
    if (index > n || index < 1) return {};
    const bool japanese = (codePage != 0 ? codePage : SystemAnsiCodePage()) == 932;
    auto at = [&](int k) { return uint8_t(s[size_t(k - 1)]); };
    int i = index;
    bool prevLead = false;  // position i - 1 began a double-byte character
    for (;; ++i) {
        bool trail = japanese && prevLead;
        bool lead = japanese && !trail && i < n && IsLeadByte(932, at(i));
        // A line feed ends a word when a carriage return precedes it; a lone one stays inside the
        // word. The last test also keeps at(i + 1) below within the text.
        if (at(i) == ' ' || (at(i) == '\n' && i > 1 && at(i - 1) == '\r') || i == n) break;
        if (japanese) {
            // The ideographic comma and full stop stay with their character.
            bool keep = i + 2 <= n && at(i + 1) == 0x81 && (at(i + 2) == 0x41 || at(i + 2) == 0x42);
            // Each complete double-byte character ends a word, so a line may break after it.
            if (trail && !keep) break;
            // Single-byte text stops before a double-byte character: for the bytes 61 62 88 9F the
            // first call returns "ab" and sets index to 3, and the next returns the two-byte
            // character.
            if (!keep && !lead && IsLeadByte(932, at(i + 1))) break;
        }
        prevLead = lead;
    }
    std::string word(s.substr(size_t(index - 1), size_t(i - index + 1)));
    index = i + 1;
    return word;
}

// Keeps one line pending and appends words to it. It is shown when the next word would pass the
// right edge, when a line break ends it, or after the last word.
void TPdfCanvas::MultilineTextRect(const TPdfRect& r, std::string_view text, bool wordWrap) {
    TPdfPage* page = Page();
    float top = r.Top;
    const bool slanted = SyntheticItalic();
    BeginText();
    MoveTextPointSlanted(r.Left, top - 0.85 * page->FontSize(), slanted);
    auto show = [&](const std::string& line) {
        // A line too long for the box, such as a single wide word, is cut to the part that fits.
        int n = MeasureText(line, r.Right - r.Left);
        ShowText(std::string_view(line).substr(0, size_t(n)), false);
    };
    const int codePage = CodePageOf(*page);
    int index = 1;
    std::string line = GetNextWord(text, index, codePage);
    float x = r.Left + TextWidth(line);
    if (EndsWith(line, " ")) x += page->WordSpace();
    while (index <= int(text.size())) {
        bool forced = false;
        if (line.size() >= 2 && EndsWith(line, "\r\n")) {
            // The break characters are removed before the line is shown; forced then makes the
            // step down even if the next word would fit.
            line.resize(line.size() - 2);
            forced = true;
        }
        std::string word = GetNextWord(text, index, codePage);
        float ww = TextWidth(word);
        if ((wordWrap && x + ww > r.Right) || forced) {
            if (!line.empty()) show(line);
            line.clear();
            // A sheared matrix would move "T*" sideways: step straight down.
            if (slanted)
                MoveTextPoint(kSyntheticSlant * page->Leading(), -page->Leading());
            else
                MoveToNextLine();
            top -= page->Leading();
            // Stops when the new line has less than one font size of height left. With Bottom 100
            // and size 10, a top of 109 is too low. The pending line is already empty, so nothing
            // more is shown.
            if (r.Bottom + page->FontSize() > top) break;
            x = r.Left;
        }
        x += ww;
        if (EndsWith(word, " ")) x += page->WordSpace();
        line += word;
    }
    if (!line.empty()) show(line);
    EndText();
}

// Breaks at the opportunities LineBreakOpportunities reports instead of at spaces, and otherwise
// fills lines like the code page overload.
void TPdfCanvas::MultilineTextRect(const TPdfRect& r, std::u8string_view text, bool wordWrap) {
    const std::u16string u = Utf8ToUtf16(text);
    TPdfPage* page = Page();
    float top = r.Top;
    const bool slanted = SyntheticItalic();
    auto widthOf = [&](const std::u16string& s) {
        float w = UnicodeTextWidth(std::u16string_view(s));
        return !s.empty() && s.back() == u' ' ? w + page->WordSpace() : w;
    };
    auto show = [&](std::u16string line) {
        while (!line.empty() && UnicodeTextWidth(std::u16string_view(line)) > r.Right - r.Left) {
            line.pop_back();
            // Removing a low surrogate leaves its high half at the end, which must go too.
            if (!line.empty() && IsHighSurrogate(line.back())) line.pop_back();
        }
        if (!line.empty()) ShowText(std::u16string_view(line), false);
    };
    // Steps to the next line; false once it would leave the box.
    auto nextLine = [&] {
        // A sheared matrix would move "T*" sideways: step straight down.
        if (slanted)
            MoveTextPoint(kSyntheticSlant * page->Leading(), -page->Leading());
        else
            MoveToNextLine();
        top -= page->Leading();
        return r.Bottom + page->FontSize() <= top;
    };
    BeginText();
    MoveTextPointSlanted(r.Left, top - 0.85 * page->FontSize(), slanted);
    std::u16string line;
    float x = r.Left;
    size_t start = 0;
    bool room = true;
    for (const TBreakOpportunity& b : LineBreakOpportunities(u)) {
        std::u16string word = u.substr(start, b.Position - start);
        start = b.Position;
        // Line terminators have done their work as a mandatory break and must be neither measured
        // nor drawn.
        if (b.Mandatory)
            while (!word.empty() &&
                   (word.back() == u'\n' || word.back() == u'\r' || word.back() == u'\v' || word.back() == u'\f' ||
                    word.back() == u'\u0085' || word.back() == u'\u2028' || word.back() == u'\u2029'))
                word.pop_back();
        const float ww = widthOf(word);
        // The test for an empty line keeps a word wider than the box from leaving a blank line
        // before it; show trims it instead.
        if (wordWrap && !line.empty() && x + ww > r.Right) {
            show(line);
            line.clear();
            x = r.Left;
            if (!(room = nextLine())) break;
        }
        line += word;
        x += ww;
        if (b.Mandatory) {
            // An empty line shows nothing but still steps down, so blank lines keep their height.
            show(line);
            line.clear();
            x = r.Left;
            if (!(room = nextLine())) break;
        }
    }
    if (room && !line.empty()) show(line);
    EndText();
}

}  // namespace qel
