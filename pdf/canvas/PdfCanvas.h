// TPdfCanvas: the writer of the current page's content stream. One per
// document; it owns none of the objects it points to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/document/PdfPageCanvas.h"
#include "pdf/document/PdfRect.h"

namespace qel {

class TPdfDocument;
class TPdfPage;
class TPdfStream;
class TPdfDictionary;
class TPdfWrite;
class TPdfFont;
class TPdfFontTrueType;
class TMetafile;
class TPdfOptionalContentGroup;
struct TLogFont;
struct TShapingFace;

enum class TPdfCanvasRenderMetaFileTextPositioning {
    tpKerningFromAveragePosition,
    tpSetTextJustification,
    tpExactTextCharacterPositining
};
enum class TPdfCanvasRenderMetaFileTextClipping { tcClipReference, tcClipExplicit, tcAlwaysClip, tcNeverClip };
class TPdfCanvas;
// The replay of a recorded metafile onto canvas (defined in pdf/gdi), as
// TPdfCanvas::RenderMetaFile describes it.
void ReplayMetaFile(TPdfCanvas& canvas, const TMetafile& mf, float scaleX, float scaleY, float xOff, float yOff,
                    TPdfCanvasRenderMetaFileTextPositioning textPositioning, float kerningHScaleBottom,
                    float kerningHScaleTop, TPdfCanvasRenderMetaFileTextClipping textClipping);

// Which files the replay's picture comments may read: any name as given,
// only files inside MetaFileFolder (relative names taken from it), or none.
enum class TPdfMetaFileFileAccess { faAny, faFolder, faNone };

// A Windows colour: red in the low byte; negative values are system colours.
using TPdfColor = int32_t;

enum class TLineCapStyle { lcButt_End, lcRound_End, lcProjectingSquareEnd };
enum class TLineJoinStyle { ljMiterJoin, ljRoundJoin, ljBevelJoin };
enum class TTextRenderingMode {
    trFill,
    trStroke,
    trFillThenStroke,
    trInvisible,
    trFillClipping,
    trStrokeClipping,
    trFillStrokeClipping,
    trClipping
};

enum class TPdfAlignment { paLeftJustify, paRightJustify, paCenter };

struct TPdfSize {
    int32_t cx = 0, cy = 0;
};
struct TPdfPoint {
    int32_t x = 0, y = 0;
};
struct TPdfIntRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class TPdfCanvas : public TPdfPageCanvas {
public:
    explicit TPdfCanvas(TPdfDocument* pdfDoc);
    ~TPdfCanvas() override = default;
    TPdfCanvas(const TPdfCanvas&) = delete;
    TPdfCanvas& operator=(const TPdfCanvas&) = delete;

    // Binds the canvas to a page (null unbinds it).
    void SetPage(TPdfPage* page) override;
    // Raise EPdfInvalidOperation when unset.
    TPdfPage* Page() const override;
    TPdfDocument* Doc() const;
    TPdfStream* Contents() const { return FContents; }
    bool HasPage() const override { return FPage != nullptr; }
    TPdfCanvas* AsCanvas() override { return this; }

    // Content-stream operators. Each writes only while a page is set.
    void GSave();
    void GRestore();
    void ConcatToCTM(double a, double b, double c, double d, double e, double f, unsigned decimals = 6);
    void SetFlat(uint8_t flatness);
    void SetLineCap(TLineCapStyle lineCap);
    void SetDash(const std::vector<int>& dashArray, int phase);
    // Real lengths; an array that would print as zeros only is written empty (solid).
    void SetDashLengths(const std::vector<double>& dashArray, double phase);
    void SetLineJoin(TLineJoinStyle lineJoin);
    void SetLineWidth(double lineWidth);
    void SetMiterLimit(double miterLimit);
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveToC(double x1, double y1, double x2, double y2, double x3, double y3);
    void CurveToV(double x2, double y2, double x3, double y3);
    void CurveToY(double x1, double y1, double x3, double y3);
    void Rectangle(double x, double y, double width, double height);
    void Closepath();
    void NewPath();
    void Stroke();
    void ClosePathStroke();
    void Fill();
    void EoFill();
    void FillStroke();
    void ClosepathFillStroke();
    void EofillStroke();
    void ClosepathEofillStroke();
    void Clip();
    void EoClip();
    // Text state: written only when the value differs from the page's.
    void SetCharSpace(float charSpace);
    void SetWordSpace(float wordSpace);
    void SetHorizontalScaling(float hScaling);
    void SetLeading(float leading);
    void SetFontAndSize(std::string_view fontShortCut, double size);
    void SetTextRenderingMode(TTextRenderingMode mode);
    void SetTextRise(uint16_t rise);
    void BeginText();
    void EndText();
    void MoveTextPoint(double tx, double ty);
    void SetTextMatrix(double a, double b, double c, double d, double x, double y);
    void MoveToNextLine();
    void SetRGBFillColor(TPdfColor value);
    void SetRGBStrokeColor(TPdfColor value);
    void SetCMYKFillColor(int c, int m, int y, int k);
    void SetCMYKStrokeColor(int c, int m, int y, int k);
    // Paths only: the caller paints.
    void Ellipse(double x, double y, double width, double height);
    void RoundRect(double x1, double y1, double x2, double y2, double cx, double cy);
    // The rounded box (l, t)-(r, b) with corner radii rx, ry, its points
    // passed through map before they are written; k is the control distance
    // of a quarter circle.
    using TPointMap = std::function<void(double x, double y, double& px, double& py)>;
    void RoundRectPath(double l, double t, double r, double b, double rx, double ry, double k, const TPointMap& map);

    // Font selection.
    // Makes font at size points the page's current font (null is ignored).
    void SetPDFFont(TPdfFont* font, float size);
    // The font for a family name, created on first use, selected unless
    // forceTTF >= 0 (an index into the installed names used directly).
    // charSet -1 takes the document's. Null when no font can serve.
    TPdfFont* SetFont(std::string_view name, float size, uint8_t style, int charSet = -1, int forceTTF = -1,
                      bool isFixedWidth = false);
    // The font of a logical font (metafile replay).
    TPdfFont* SetFont(const TLogFont& logFont, float size);
    // The TrueType (WinAnsi) font that draws c where winAnsi lacks it, in
    // winAnsi's style: the document's fall-back font, else the installed
    // face the font layer finds for c. Null when fallback is off, winAnsi is
    // a symbol font or no installed font has c. Found once per character.
    TPdfFontTrueType* FallbackFontFor(TPdfFontTrueType* winAnsi, char32_t c);
    // The TrueType (WinAnsi) font of an installed family; not selected.
    TPdfFontTrueType* TrueTypeFontOf(std::u16string_view family, uint8_t style);
    // The font, in winAnsi's style, of an installed face; null when no
    // installed family opens on that face.
    TPdfFontTrueType* TrueTypeFontOfFace(const TShapingFace& face, TPdfFontTrueType* winAnsi);
    // The font of each UTF-16 unit of text as the font layer chooses faces
    // per word (ChooseTextFaces), the measuring of recorded pages alike; null
    // where winAnsi's own face or the per-character fallback draws it. Empty
    // when fallback is off or the text is ASCII.
    std::vector<TPdfFontTrueType*> ChosenFonts(TPdfFontTrueType* winAnsi, std::u16string_view text);

    // Text showing: 8-bit text in the document's code page, UTF-16 text,
    // UTF-8 text (malformed bytes show U+FFFD), glyph indices of the current
    // TrueType font. nextLine selects the "'" operator for the first string.
    // A font must have been selected. Unicode text is taken by length: a
    // U+0000 in it draws nothing and the rest of the text is drawn; the
    // zero-terminated form ends at its first zero.
    void ShowText(std::string_view text, bool nextLine = false);
    void ShowText(std::u16string_view text, bool nextLine = false);
    void ShowText(std::u8string_view text, bool nextLine = false);
    void ShowText(const char16_t* pw, bool nextLine = false);
    void ShowGlyph(const uint16_t* glyphs, int count);

    // Synthetic styles of a TrueType font whose face lacks the bold or
    // italic asked for. Bold is fill-and-stroke text ("2 Tr") with a line of
    // SyntheticBoldLine in the fill colour, entered and left before each
    // text-showing operator by the font it shows; the line width and stroke
    // colour are given back at the end of the text object. Italic shears the
    // text matrix by the slant, per text call.
    static constexpr double kSyntheticSlant = 0.21255656;  // tan 12°
    // The line width of synthetic bold for an em of em units of user space:
    // a fiftieth of the em at text sizes, a smaller share of a larger em;
    // never more than a fiftieth, which keeps dense glyphs open.
    static double SyntheticBoldLine(double em);
    // The page's current font is slanted by simulation.
    bool SyntheticItalic() const;
    // Starts a text line at (x, y): "Td", or with slanted a sheared "Tm".
    void MoveTextPointSlanted(double x, double y, bool slanted);
    // Enters or leaves synthetic bold for the page's current font; called
    // before each text-showing operator.
    void RealiseTextStyle();
    // The share (0 to 1] of the usual synthetic emboldening the next text
    // takes (see GetGlyphBoldStrength); 1 until set.
    double SyntheticBoldStrength() const { return fBoldStrength; }
    void SetSyntheticBoldStrength(double strength) { fBoldStrength = strength; }

    // Measurement and text boxes (points); std::string_view text is in the
    // document's code page, std::u8string_view text is UTF-8.
    float TextWidth(std::string_view text) const;
    float TextWidth(std::u8string_view text);
    int MeasureText(std::string_view text, float width) const;
    float UnicodeTextWidth(std::u16string_view text);
    float UnicodeTextWidth(const char16_t* pw);
    void TextOut(float x, float y, std::string_view text);
    void TextOut(float x, float y, std::u16string_view text);
    void TextOut(float x, float y, std::u8string_view text);
    void TextOutW(float x, float y, std::u16string_view text);
    void TextOutW(float x, float y, const char16_t* pw);
    void TextRect(const TPdfRect& rect, std::string_view text, TPdfAlignment alignment, bool clipping);
    void TextRect(const TPdfRect& rect, std::u8string_view text, TPdfAlignment alignment, bool clipping);
    void MultilineTextRect(const TPdfRect& rect, std::string_view text, bool wordWrap);
    // UTF-8 text, broken where the Unicode line breaking rules allow (and
    // always after a line separator); a line too wide loses its last
    // characters.
    void MultilineTextRect(const TPdfRect& rect, std::u8string_view text, bool wordWrap);
    // The word of s at 1-based index (with its trailing space or CR LF);
    // index moves past it. codePage 0 stands for SystemAnsiCodePage().
    static std::string GetNextWord(std::string_view s, int& index, int codePage = 0);

    // Marked content naming an optional content group (null: "/OC BMC").
    void BeginMarkedContent(TPdfOptionalContentGroup* group);
    void EndMarkedContent();

    // ---- Metafile replay (the renderer lives in pdf/gdi) ----
    // Renders a whole recorded metafile onto the current page. The replay
    // is a layer above the canvas: this call is compiled into its caller,
    // which links the replay, and the canvas itself never needs it.
    void RenderMetaFile(
        const TMetafile& mf, float scaleX = 1, float scaleY = 0, float xOff = 0, float yOff = 0,
        TPdfCanvasRenderMetaFileTextPositioning textPositioning =
            TPdfCanvasRenderMetaFileTextPositioning::tpSetTextJustification,
        float kerningHScaleBottom = 99.0f, float kerningHScaleTop = 101.0f,
        TPdfCanvasRenderMetaFileTextClipping textClipping = TPdfCanvasRenderMetaFileTextClipping::tcClipReference) {
        ReplayMetaFile(*this, mf, scaleX, scaleY, xOff, yOff, textPositioning, kerningHScaleBottom, kerningHScaleTop,
                       textClipping);
    }
    TPdfMetaFileFileAccess MetaFileFileAccess() const { return fMetaFileFileAccess; }
    void SetMetaFileFileAccess(TPdfMetaFileFileAccess v) { fMetaFileFileAccess = v; }
    const std::string& MetaFileFolder() const { return fMetaFileFolder; }
    void SetMetaFileFolder(std::string v) { fMetaFileFolder = std::move(v); }

    // ---- end of metafile replay ----

    bool NewPathFlag() const { return FNewPath; }
    void SetNewPathFlag(bool v) { FNewPath = v; }

    bool RightToLeftText() const { return fRightToLeftText; }
    void SetRightToLeftText(bool v) { fRightToLeftText = v; }
    float Factor() const { return FFactor; }

    // ---- external objects
    // Draws the registered object aXObjectName with the current matrix
    // scaled to aWidth x aHeight at (x, y) (images are unit squares; a form
    // is in its own units), and lists it in the page's XObject resources
    // (a form's fonts go to the page's fonts). Raise EPdfInvalidValue
    // "DrawXObject: unknown <name>" or "DrawXObject: no XObject" (the page
    // has no XObject resources).
    void DrawXObject(float x, float y, float aWidth, float aHeight, std::string_view aXObjectName) override;
    // The same, clipped to the rectangle (clipX, clipY, clipWidth, clipHeight).
    void DrawXObjectEx(float x, float y, float aWidth, float aHeight, float clipX, float clipY, float clipWidth,
                       float clipHeight, std::string_view aXObjectName) override;
    // "/name Do" when there is a content stream.
    void ExecuteXObject(std::string_view xObject);

    // ---- end of external objects

private:
    // The metafile replay reaches the canvas's state through this port only.
    friend class TPdfCanvasReplayPort;
    void AddXObjectToResources(std::string_view aKey);
    // The writer of the current content stream, or null without one.
    TPdfWrite* Out() const;
    void Op(const char* text);
    // A path-painting operator; ends the path under construction.
    void Paint(const char* op);
    // A text box of text w wide that show draws.
    void TextRectShowing(const TPdfRect& rect, float w, TPdfAlignment alignment, bool clipping,
                         const std::function<void()>& show);

    TPdfStream* FContents = nullptr;
    TPdfPage* FPage = nullptr;
    TPdfDictionary* FPageFontList = nullptr;
    // The resources of the form being replayed (null: the page's).
    TPdfDictionary* FFormResources = nullptr;
    TPdfDocument* FDoc;
    float FFactor;
    bool FNewPath = false;
    // Replay mode: a painting operator (or "n") with no path under
    // construction is not written. FPathOpen tracks that path.
    bool FCleanPaths = false;
    bool FPathOpen = false;
    bool fRightToLeftText = false;
    TPdfMetaFileFileAccess fMetaFileFileAccess = TPdfMetaFileFileAccess::faAny;
    std::string fMetaFileFolder;
    std::string FPreviousRasterFontName;
    int FPreviousRasterFontIndex = 0;

    // The parts of the graphics state the synthetic styles change, as the
    // content stream holds them; saved and restored with "q" and "Q".
    struct TColorOperands {
        int Kind = 1;  // 1 RGB (the initial black counts as RGB black), 2 CMYK
        TPdfColor Rgb = 0;
        int C = 0, M = 0, Y = 0, K = 0;
        bool operator==(const TColorOperands&) const = default;
    };
    struct TStyleState {
        TColorOperands Fill, Stroke;
        double LineWidth = 1;
        TTextRenderingMode Mode = TTextRenderingMode::trFill;
        bool SyntheticMode = false;  // Mode was set for synthetic bold
    };
    TStyleState fStyle;
    std::vector<TStyleState> fStyleStack;
    // Synthetic bold was entered in the current text object; what it changed.
    bool fBoldInText = false;
    // Between "BT" and "ET".
    bool fInTextObject = false;
    TStyleState fBeforeBold;
    // Text space to user space scale of the current text matrix.
    double fTextMatrixScale = 1;
    double fBoldStrength = 1;
    void ResetStyleState();
    void WriteStrokeColor(const TColorOperands& color);
};

}  // namespace qel
