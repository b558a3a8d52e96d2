// The end of a save for a TrueType font pair: the WinAnsi font's widths and
// embedded font program, the sibling's descendant font and ToUnicode map.
#include <algorithm>
#include <climits>

#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfXref.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "pdf/fonts/PdfToUnicode.h"
#include "pdf/fonts/TrueTypeFile.h"
#include "platform/CodePages.h"
#include "platform/FontSubset.h"
#include "platform/Fonts.h"

namespace qel {
namespace {

// The bytes of the font file behind the font selected in dc: a single font,
// or the whole collection with the face the font uses.
struct TFontSource {
    std::string Data;
    bool Collection = false;
    uint32_t Face = 0;
};

bool ReadFontSource(const TDeviceContext& dc, const std::string& family, TFontSource& src) {
    uint32_t table = FontTableTag("ttcf");
    uint32_t size = GetFontData(dc, table, 0, nullptr, 0);
    if (size == GDI_ERROR) {
        table = 0;
        size = GetFontData(dc, 0, 0, nullptr, 0);
    } else {
        src.Collection = true;
        TFontFileInfo info;
        if (GetFontFileInfo(dc, info) && info.IsCollection) {
            src.Face = info.FaceIndex;
        } else {
            uint8_t count[4];
            uint32_t faces = GetFontData(dc, table, 8, count, 4) == 4
                                 ? uint32_t(count[0]) << 24 | uint32_t(count[1]) << 16 |
                                       uint32_t(count[2]) << 8 | count[3]
                                 : 1;
            int index = 0;
            if (faces >= 2 && GetTTCIndex(family, index, int(std::min<uint32_t>(faces, INT_MAX))))
                src.Face = uint32_t(index);
        }
    }
    if (size == GDI_ERROR || size == 0 || size > uint32_t(INT_MAX)) return false;
    src.Data.resize(size);
    return GetFontData(dc, table, 0, src.Data.data(), size) == size;
}

}  // namespace

void TPdfFontTrueType::PrepareForSaving() {
    if (fPreparedForSaving) return;
    fPreparedForSaving = true;
    if (fUnicode) PrepareUnicodeForSaving();
    else PrepareWinAnsiForSaving();
}

void TPdfFontTrueType::PrepareWinAnsiForSaving() {
    int first = -1, last = -1;
    for (int c = 32; c <= 255; ++c) {
        if (!fWinAnsiUsed.test(size_t(c))) continue;
        if (first < 0) first = c;
        last = c;
    }
    if (first >= 0) {
        fFirstChar = first;
        fLastChar = last;
        FData->AddItem("FirstChar", first);
        FData->AddItem("LastChar", last);
        std::string widths = "[";
        for (int c = first; c <= last; ++c) {
            if (fWinAnsiUsed.test(size_t(c))) widths += std::to_string(CodeWidth(uint8_t(c))) + ' ';
            else widths += "0 ";
        }
        widths += ']';
        FData->AddItem("Widths", new TPdfRawText(std::move(widths)));
    }
    // Text extraction must not depend on the encoding of a font whose
    // descriptor may call it symbolic. A font with no code used (its pair
    // showed only Unicode text) gets an empty map.
    auto* cmap = new TPdfStream(fDoc);
    WriteWinAnsiToUnicodeCMap(cmap->Writer(), fShortCut, fWinAnsiUsed);
    FData->AddItem("ToUnicode", cmap);
    if (EmbeddingWanted()) EmbedFontProgram();
}

bool TPdfFontTrueType::EmbeddingWanted() const {
    if (fDoc->PDFA() != TPdfALevel::pdfaNone) return true;
    if (!fDoc->EmbeddedTTF()) return false;
    const auto& installed = fDoc->TrueTypeFonts();
    if (fTrueTypeFontsIndex < 1 || size_t(fTrueTypeFontsIndex) > installed.size()) return true;
    const std::string& family = installed[size_t(fTrueTypeFontsIndex - 1)];
    const auto& ignore = fDoc->EmbeddedTTFIgnore();
    return std::find(ignore.begin(), ignore.end(), family) == ignore.end();
}

void TPdfFontTrueType::EmbedFontProgram() {
    const auto& installed = fDoc->TrueTypeFonts();
    std::string family = fTrueTypeFontsIndex >= 1 && size_t(fTrueTypeFontsIndex) <= installed.size()
                             ? installed[size_t(fTrueTypeFontsIndex - 1)]
                             : std::string();
    TFontSource src;
    if (!ReadFontSource(*fDoc->GetDCWithFont(this), family, src)) return;

    std::string program;
    bool subset = false;
    if (!fDoc->EmbeddedWholeTTF()) {
        TFontSubsetRequest request;
        request.FaceIndex = src.Face;
        request.KeepTables = EmbeddedFontTables();
        for (int c = 32; c <= 255; ++c) {
            if (!fWinAnsiUsed.test(size_t(c))) continue;
            if (char16_t u = WinAnsiToUnicode(uint8_t(c))) request.Unicodes.push_back(u);
            // A symbol font maps its codes at U+F000 + code.
            request.Unicodes.push_back(char32_t(0xF000 + c));
        }
        for (uint16_t c : fUsedWideChar) request.Unicodes.push_back(c);
        // The glyphs the sibling's text is written with, whichever cmap
        // entry (a symbol font's, say) they were found through.
        for (const TUsedWide& u : fUsedWide)
            if (u.Glyph != 0) request.GlyphIds.push_back(u.Glyph);
        for (const auto& shaped : fShapedGlyphs) request.GlyphIds.push_back(shaped.first);
        std::string reduced = SubsetFont(src.Data, request);
        if (!reduced.empty()) {
            program = RebuildFontFile(reduced);
            subset = !program.empty();
        }
    }
    if (!subset) {
        // The whole face: a PDF cannot hold a collection.
        if (src.Collection) program = ExtractCollectionFace(src.Data, src.Face);
        else program = std::move(src.Data);
    }
    if (program.empty() || program.size() > size_t(INT_MAX)) return;

    if (subset) {
        if (TPdfName* name = fFontDescriptor->PdfNameByName("FontName")) {
            std::string prefixed = name->AppendPrefix();
            if (TPdfName* base = FData->PdfNameByName("BaseFont")) base->SetValue(prefixed);
            else FData->AddItem("BaseFont", std::string_view(prefixed));
        }
    }
    auto* stream = new TPdfStream(fDoc);
    stream->Writer().Add(program.data(), int(program.size()));
    stream->Attributes()->AddItem("Length1", int(program.size()));
    fFontDescriptor->AddItem("FontFile2", stream);
    fFontFile2 = stream;
}

void TPdfFontTrueType::PrepareUnicodeForSaving() {
    TPdfFontTrueType* w = fWinAnsiFont;
    TPdfXref* xref = fDoc->Xref();
    const bool pdfa = fDoc->PDFA() != TPdfALevel::pdfaNone;

    std::string baseFont = fName;
    if (TPdfName* n = w->Data()->PdfNameByName("BaseFont")) baseFont = n->Value();
    // The Type0 font is named after its descendant, subset tag included.
    if (TPdfName* own = FData->PdfNameByName("BaseFont")) own->SetValue(baseFont);

    auto* descendant = new TPdfDictionary(xref);
    xref->AddObject(descendant);
    descendant->AddItem("Type", "Font");
    descendant->AddItem("Subtype", "CIDFontType2");
    descendant->AddItem("BaseFont", std::string_view(baseFont));
    if (pdfa) descendant->AddItem("CIDToGIDMap", "Identity");
    auto* info = new TPdfDictionary(xref);
    info->AddItem("Supplement", 0);
    info->AddItemText("Ordering", "Identity");
    info->AddItemText("Registry", "Adobe");
    descendant->AddItem("CIDSystemInfo", info);

    // The code space covers every glyph the map names.
    const std::vector<uint16_t>& chars = w->fUsedWideChar;
    const std::vector<TUsedWide>& used = w->fUsedWide;
    fFirstChar = 0;
    fLastChar = 0;
    bool any = false;
    for (const TUsedWide& u : used) {
        if (u.Glyph == 0) continue;
        if (!any || u.Glyph < fFirstChar) fFirstChar = u.Glyph;
        if (!any || u.Glyph > fLastChar) fLastChar = u.Glyph;
        any = true;
    }
    for (const auto& shaped : w->fShapedGlyphs) {
        if (!any || shaped.first < fFirstChar) fFirstChar = shaped.first;
        if (!any || shaped.first > fLastChar) fLastChar = shaped.first;
        any = true;
    }

    descendant->AddItem("DW", int(w->fDefaultWidth));
    if (pdfa || !w->fFixedWidth) {
        std::string widths = "[";
        for (const TUsedWide& u : used) {
            if (u.Glyph == 0) continue;
            widths += std::to_string(u.Glyph) + '[' + std::to_string(u.Width) + ']';
        }
        std::vector<bool> listed(65536, false);
        for (const TUsedWide& u : used) listed[u.Glyph] = true;
        for (const auto& shaped : w->fShapedGlyphs)
            if (!listed[shaped.first])
                widths += std::to_string(shaped.first) + '[' + std::to_string(shaped.second) + ']';
        widths += ']';
        descendant->AddItem("W", new TPdfRawText(std::move(widths)));
    }
    descendant->AddItem("FontDescriptor", w->fFontDescriptor);
    auto* descendants = new TPdfArray(xref);
    descendants->AddItem(descendant);
    FData->AddItem("DescendantFonts", descendants);

    auto* cmap = new TPdfStream(fDoc);
    WriteToUnicodeCMap(cmap->Writer(), fShortCut, chars, used, uint16_t(fFirstChar),
                       uint16_t(fLastChar));
    FData->AddItem("ToUnicode", cmap);
}

}  // namespace qel
