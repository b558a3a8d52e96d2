#include "generator/TextPdfGenerator.h"

#include <cmath>
#include <exception>
#include <functional>
#include <string>

#include "generator/MissingCharacters.h"
#include "pdf/document/PdfPage.h"
#include "pdf/gdi/PdfDocumentGDI.h"
#include "platform/canvas/Canvas.h"
#include "platform/image/Bitmap.h"
#include "platform/image/Jpeg.h"
#include "platform/sys/AsciiCase.h"
#include "platform/sys/ReplacingFile.h"
#include "platform/sys/Streams.h"
#include "platform/sys/SysUtils.h"
#include "platform/text/CodePages.h"
#include "textflow/PdfTextHelper.h"

namespace qel {
namespace {

constexpr int kLogPixels = 720;

void SetCanvasFont(TCanvas* canvas, const TGeneratorFont& f) {
    TFont& font = canvas->Font();
    font.SetName(f.Name);
    font.SetPointSize(f.Size);
    font.SetColor(f.Color);
    font.SetStyle(FontStylesFromBits(f.Style));
    font.SetCharSet(f.CharSet);
}

// Loads a picture file, naming the file in the error when it cannot.
void LoadPicture(const std::string& fileName, const std::function<void(const std::string&)>& load) {
    try {
        load(fileName);
    } catch (const std::exception& e) {
        throw Exception("the picture " + fileName + " could not be read: " + e.what());
    }
}

// The body of the book layout: justified, airy lines, paragraphs only where
// the text has blank lines.
void SetBookBody(TPdfTextHelper& helper) {
    helper.SetAlignment(TPdfTextAlign::taJustify);
    helper.SetHangingPunctuation(true);
    helper.SetPunctuationCompression(true);
    helper.SetLinePitch(1.7);
    helper.SetEmptyEntries(false);
    helper.SetParagraphSpacing(0);
}

// Checks a text before it is written: characters no installed font has
// are kept in the result, and end the generation unless they are allowed.
class TGlyphCheck {
public:
    TGlyphCheck(const TGenerateRequest& request, TGenerateResult& result) : fRequest(request), fResult(result) {}

    void Check(const TGeneratorFont& font, std::u16string_view text) {
        const size_t before = fCheck.Missing().size();
        fCheck.Check(font, text);
        if (fCheck.Missing().size() == before) return;
        fResult.MissingCharacters = fCheck.Missing();
        fResult.MissingMessage = MissingCharactersMessage(fResult.MissingCharacters);
    }
    // What the document drew as the missing glyph, which the check did not
    // foresee, ends the generation too.
    void AddDrawn(const TPdfDocument& doc) {
        for (char32_t c : doc.MissingCharacters()) fCheck.Add(c);
        if (fCheck.Missing().size() == fResult.MissingCharacters.size()) return;
        fResult.MissingCharacters = fCheck.Missing();
        fResult.MissingMessage = MissingCharactersMessage(fResult.MissingCharacters);
    }
    // Ends the generation when something checked is missing and not allowed.
    void Enforce() const {
        if (!fResult.MissingMessage.empty() && !fRequest.AllowMissingGlyphs) throw Exception(fResult.MissingMessage);
    }

private:
    const TGenerateRequest& fRequest;
    TGenerateResult& fResult;
    TMissingCharacterCheck fCheck;
};

void CheckFontSize(const char* which, double points) {
    if (!ValidFontSize(points))
        throw Exception(std::string("the ") + which + " font size must be from 1 to 500 points");
}

}  // namespace

const char* GeneratorLayoutName(TGeneratorLayout layout) {
    return layout == TGeneratorLayout::glBook ? "book" : "parts";
}

bool ParseGeneratorLayout(std::string_view name, TGeneratorLayout& layout) {
    for (TGeneratorLayout l : {TGeneratorLayout::glParts, TGeneratorLayout::glBook})
        if (name == GeneratorLayoutName(l)) {
            layout = l;
            return true;
        }
    return false;
}

bool ValidFontSize(double points) { return std::isfinite(points) && points >= kMinFontSize && points <= kMaxFontSize; }

std::string EnsureFileExtension(const std::string& fileName, const std::string& extension) {
    if (AsciiLower(fileName).find(AsciiLower(extension)) != std::string::npos) return fileName;
    return fileName + extension;
}

TGenerateResult GenerateTextPdf(const TGenerateRequest& r) {
    TGenerateResult result;
    try {
        CheckFontSize("title", r.TitleFont.Size);
        CheckFontSize("body", r.BodyFont.Size);
        const bool book = r.Layout == TGeneratorLayout::glBook;
        // What no font draws is found before the file is opened (a streamed
        // body piece by piece, before each is written).
        TGlyphCheck glyphs(r, result);
        glyphs.Check(r.TitleFont, r.Title);
        // A streamed body is checked with its first piece, so that the
        // title's characters and the body's are named together.
        if (!r.BodyReader) {
            glyphs.Check(r.BodyFont, r.Body);
            glyphs.Enforce();
        }
        // Pages go to the file as they are finished: the memory used does
        // not depend on the body's length. The target is replaced only by a
        // complete file.
        TReplacingFile file(r.FileName);
        TFileStream stream(file.TempPath(), TFileMode::fmCreate);
        {
            TPdfDocumentGDI doc(false, 0, false, nullptr);
            // 720 units an inch: sizes, positions and advances are recorded
            // to a tenth of a point, and the replay draws the recorded
            // advances as they are, so lines end where they were measured.
            doc.SetScreenLogPixels(kLogPixels);
            doc.SetUseMetaFileTextPositioning(TPdfCanvasRenderMetaFileTextPositioning::tpExactTextCharacterPositining);
            // The stand-in fonts differ from the Windows ones: embed subsets so
            // that every viewer shows the glyphs the ids came from.
            doc.SetEmbeddedTTF(r.EmbedFonts);
            // Shaped text: marks on their letters, joined and reordered
            // right-to-left scripts, measured as drawn.
            doc.SetUseUniscribe(true);
            // Chinese forms of the fonts (a doubled dash or ellipsis as one mark).
            doc.SetTextLanguage(u"zh-Hans");
            doc.SetThreadCount(r.Threads);
            doc.SaveToStreamDirectBegin(stream);
            TPdfPage* page = doc.AddPage();
            TCanvas* canvas = doc.VCLCanvas();
            canvas->Brush().SetStyle(TBrushStyle::bsClear);
            SetCanvasFont(canvas, r.TitleFont);
            TPdfTextHelper helper(&doc, page);
            helper.SetLineBreaking(TPdfLineBreaking::lbUnicode);
            helper.SetMargins(2, 2, 2, 2);
            helper.SetLineSpacing(1.2);
            helper.SetParagraphSpacing(0.3);
            helper.SetPageNumbers(r.PageNumbers || book);
            // Every page's number in the body font, the first page's too.
            helper.SetPageNumberFont(r.BodyFont.Name, r.BodyFont.Size * 0.75);
            helper.SetCjkLatinSpace(r.CjkLatinSpace);
            helper.SetFont(r.TitleFont.Name, r.TitleFont.Size, r.TitleFont.Color, r.TitleFont.Style);
            helper.SetAlignment(TPdfTextAlign::taCenter);
            helper.WriteText(r.Title);
            helper.SetAlignment(TPdfTextAlign::taLeft);
            helper.SetIndent(2);
            helper.SetFont(r.BodyFont.Name, r.BodyFont.Size, r.BodyFont.Color, r.BodyFont.Style);
            if (book) {
                SetBookBody(helper);
                // The title stands one body line apart from the text.
                if (!r.Title.empty()) helper.WriteBlankLines(1);
            }
            if (r.BodyReader) {
                // A line feed ends a line whatever comes next: pieces cut
                // after one flow as the whole text would.
                std::u16string piece;
                while (r.BodyReader(piece)) {
                    glyphs.Check(r.BodyFont, piece);
                    glyphs.Enforce();
                    helper.WriteText(piece);
                }
                glyphs.Enforce();
            } else {
                helper.WriteText(r.Body);
            }
            result.Pages = int(doc.RawPages().size());
            doc.SaveToStreamDirectEnd();
            glyphs.AddDrawn(doc);
            glyphs.Enforce();
        }
        stream.Close();
        file.Commit();
        result.Saved = true;
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    return result;
}

TGenerateResult GenerateDemonstrationPdf(const std::string& fileName) {
    TGenerateResult result;
    try {
        TPdfDocumentGDI doc(false, 0, false, nullptr);
        doc.SetScreenLogPixels(600);
        doc.SetEmbeddedTTF(true);
        doc.AddPage();
        TCanvas* c = doc.VCLCanvas();
        c->Brush().SetStyle(TBrushStyle::bsClear);
        for (int i = 1; i <= 40; ++i) {
            std::u16string n = Utf8ToUtf16(std::to_string(i));
            c->TextOut(120 * i, 300, n);
            c->Font().SetSize(c->Font().Size() + 4);
            int w = c->TextWidth(n), h = c->TextHeight(n);
            c->Rectangle(120 * i, 300, 120 * i + w, 300 + h);
        }
        doc.AddPage();
        c = doc.VCLCanvas();
        c->Font().SetName(u"楷体");
        c->Font().SetSize(120);
        c->TextOut(20, 550, u"本页文字由 PDF 引擎的源文件生成");
        c->Font().SetName(u"黑体");
        c->Font().SetSize(120);
        // Pages 3 and 4: the pictures of the current folder. A picture
        // that cannot be read ends the generation before anything is saved.
        TJpegPicture jpeg;
        doc.AddPage();
        c = doc.VCLCanvas();
        TBitmap bitmap;
        LoadPicture("img100.bmp", [&](const std::string& f) { bitmap.LoadFromFile(f); });
        c->Draw(0, 300, bitmap);
        LoadPicture("img100.jpg", [&](const std::string& f) { jpeg.LoadFromFile(f); });
        doc.AddPage();
        doc.VCLCanvas()->Draw(0, 300, jpeg);
        result.Pages = int(doc.RawPages().size());
        if (doc.SaveToFile(fileName))
            result.Saved = true;
        else
            result.Error = "the file " + fileName + " could not be written";
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    return result;
}

}  // namespace qel
