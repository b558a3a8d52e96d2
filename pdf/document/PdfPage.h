// TPdfPage: a page dictionary with the page's text state.
#pragma once

#include "pdf/file/PdfDictionary.h"

namespace qel {

class TPdfDocument;
class TPdfFont;
class TPdfArray;

class TPdfPage : public TPdfDictionary {
public:
    // With a document: a dictionary on its registry with the default media
    // box. Without one: a plain dictionary. Either way saved at the end.
    explicit TPdfPage(TPdfDocument* doc);

    float WordSpace() const { return FWordSpace; }
    void SetWordSpace(float v);
    float CharSpace() const { return FCharSpace; }
    void SetCharSpace(float v);
    float HorizontalScaling() const { return FHorizontalScaling; }
    void SetHorizontalScaling(float v);
    float Leading() const { return FLeading; }
    void SetLeading(float v);
    float FontSize() const { return FFontSize; }
    void SetFontSize(float v);
    TPdfFont* Font() const { return FFont; }
    void SetFont(TPdfFont* f) { FFont = f; }

    int PageWidth() const { return MediaBoxValue(2); }
    virtual void SetPageWidth(int v);
    int PageHeight() const { return MediaBoxValue(3); }
    virtual void SetPageHeight(int v);
    bool PageLandscape() const { return PageWidth() > PageHeight(); }
    void SetPageLandscape(bool v);
    // Moves the media box's lower-left corner to (x, y) points, keeping the
    // upper-right one at (PageWidth, PageHeight): a page of fractional size.
    void SetMediaBoxOrigin(double x, double y);

    // Width in points of 8-bit text with the page's text state.
    float TextWidth(std::string_view text) const;
    // How many leading bytes of text fit in width.
    int MeasureText(std::string_view text, float width) const;

    TPdfDocument* Doc() const { return fDoc; }
    TPdfArray* MediaBox() const { return FMediaBox; }

protected:
    // The value stored under key in the page's Resources dictionary.
    TPdfObject* ResourceByName(std::string_view key) const;

private:
    int MediaBoxValue(int index) const;
    void SetMediaBoxValue(int index, int v);

    TPdfDocument* fDoc;
    TPdfArray* FMediaBox = nullptr;  // owned by this dictionary
    float FWordSpace = 0;
    float FCharSpace = 0;
    float FFontSize = 0;
    TPdfFont* FFont = nullptr;
    float FLeading = 0;
    float FHorizontalScaling = 0;
};

}  // namespace qel
