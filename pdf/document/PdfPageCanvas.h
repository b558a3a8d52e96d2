// TPdfPageCanvas: what the document asks of its canvas: the page it draws
// on and external objects drawn there. The canvas (TPdfCanvas) implements
// it; CreatePageCanvas makes one for a document.
#pragma once

#include <memory>
#include <string_view>

namespace qel {

class TPdfCanvas;
class TPdfDocument;
class TPdfPage;

class TPdfPageCanvas {
public:
    virtual ~TPdfPageCanvas() = default;

    // Binds the canvas to a page (null unbinds it).
    virtual void SetPage(TPdfPage* page) = 0;
    // Raises EPdfInvalidOperation when unset.
    virtual TPdfPage* Page() const = 0;
    virtual bool HasPage() const = 0;
    virtual void DrawXObject(float x, float y, float aWidth, float aHeight, std::string_view aXObjectName) = 0;
    virtual void DrawXObjectEx(float x, float y, float aWidth, float aHeight, float clipX, float clipY, float clipWidth,
                               float clipHeight, std::string_view aXObjectName) = 0;
    // The canvas itself, as the document hands it out.
    virtual TPdfCanvas* AsCanvas() = 0;
};

// Makes the canvas of a new document.
using TPdfPageCanvasMaker = std::unique_ptr<TPdfPageCanvas> (*)(TPdfDocument* doc);
// The engine's canvas (TPdfCanvas); defined with it, a layer above.
std::unique_ptr<TPdfPageCanvas> CreatePageCanvas(TPdfDocument* doc);

}  // namespace qel
