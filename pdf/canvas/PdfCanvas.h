// TPdfCanvas: the writer of the current page's content stream. One per
// document; it owns none of the objects it points to.
#pragma once

#include <cstdint>
#include <string>

namespace qel {

class TPdfDocument;
class TPdfPage;
class TPdfStream;
class TPdfDictionary;

enum class TPdfCanvasRenderMetaFileTextPositioning {
    tpKerningFromAveragePosition, tpSetTextJustification, tpExactTextCharacterPositining
};
enum class TPdfCanvasRenderMetaFileTextClipping {
    tcClipReference, tcClipExplicit, tcAlwaysClip, tcNeverClip
};

struct TPdfSize {
    int32_t cx = 0, cy = 0;
};
struct TPdfPoint {
    int32_t x = 0, y = 0;
};
struct TPdfIntRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class TPdfCanvas {
public:
    explicit TPdfCanvas(TPdfDocument* pdfDoc);
    virtual ~TPdfCanvas() = default;
    TPdfCanvas(const TPdfCanvas&) = delete;
    TPdfCanvas& operator=(const TPdfCanvas&) = delete;

    // Binds the canvas to a page (null unbinds it).
    virtual void SetPage(TPdfPage* page);
    // Raise EPdfInvalidOperation "GetPage" / "GetDoc" when unset.
    TPdfPage* Page() const;
    TPdfDocument* Doc() const;
    TPdfStream* Contents() const { return FContents; }
    bool HasPage() const { return FPage != nullptr; }

    bool RightToLeftText() const { return fRightToLeftText; }
    void SetRightToLeftText(bool v) { fRightToLeftText = v; }
    float Factor() const { return FFactor; }

protected:
    TPdfStream* FContents = nullptr;
    TPdfPage* FPage = nullptr;
    TPdfDictionary* FPageFontList = nullptr;
    TPdfDocument* FDoc;
    float FFactor, FFactorX, FFactorY;
    float FOffsetX = 0, FOffsetY = 0, FOffsetXDef = 0, FOffsetYDef = 0;
    float FWorldFactorX = 1, FWorldFactorY = 1, FWorldOffsetX = 0, FWorldOffsetY = 0;
    float FAngle = 0, FWorldCos = 1, FWorldSin = 0;
    float FDevScaleX = 1, FDevScaleY = 1;
    TPdfSize FWinSize, FViewSize;
    TPdfPoint FWinOrg, FViewOrg;
    int FMappingMode = 1;
    TPdfIntRect FEmfBounds;
    TPdfPoint FPrinterPxPerInch;
    bool FNewPath = false;
    bool fRightToLeftText = false;
    TPdfCanvasRenderMetaFileTextPositioning fUseMetaFileTextPositioning =
        TPdfCanvasRenderMetaFileTextPositioning::tpSetTextJustification;
    TPdfCanvasRenderMetaFileTextClipping fUseMetaFileTextClipping =
        TPdfCanvasRenderMetaFileTextClipping::tcClipReference;
    float fKerningHScaleBottom = 99.0f;
    float fKerningHScaleTop = 101.0f;
    std::string FPreviousRasterFontName;
    int FPreviousRasterFontIndex = 0;
};

}  // namespace qel
