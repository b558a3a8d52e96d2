// TPdfFontDocument: what a TrueType font asks of the document that owns it:
// the device context with its font selected, the installed family names,
// the embedding settings and its registration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/file/PdfFileDocument.h"
#include "pdf/file/PdfFormats.h"

namespace qel {

class TDeviceContext;
class TPdfFont;
class TPdfFontTrueType;

class TPdfFontDocument : public virtual TPdfFileDocument {
public:
    // The device context with the font's logical font selected.
    virtual TDeviceContext* GetDCWithFont(TPdfFontTrueType* font) = 0;
    // The installed TrueType family names, and the PDF base font name of
    // the one at fontIndex.
    virtual const std::vector<std::string>& TrueTypeFonts() const = 0;
    virtual std::string TrueTypeFontName(int fontIndex, uint8_t style, TPdfFontTrueType* font) = 0;
    // Gives font its shortcut and takes ownership of it.
    virtual void RegisterFont(TPdfFont* font) = 0;
    // Embedding: whether fonts are embedded, whole or as subsets, and the
    // families never embedded.
    virtual bool EmbeddedTTF() const = 0;
    virtual bool EmbeddedWholeTTF() const = 0;
    virtual std::vector<std::string>& EmbeddedTTFIgnore() = 0;
    virtual TPdfALevel PDFA() const = 0;

protected:
    ~TPdfFontDocument() = default;
};

}  // namespace qel
