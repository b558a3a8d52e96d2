// The end of a save for a TrueType font pair: the WinAnsi font's widths and
// embedded font program, the sibling's descendant font and ToUnicode map.
// A face with CFF outlines embeds its bare CFF program (FontFile3
// /CIDFontType0C, valid from PDF 1.3 and in PDF/A-1); the WinAnsi font then
// becomes a composite font whose embedded CMap sends each one-byte code to
// its glyph's CID, as no simple font form carries a CID-keyed CFF program.
#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "pdf/file/PdfAProfile.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfXref.h"
#include "pdf/fonts/CffFile.h"
#include "pdf/fonts/CidSet.h"
#include "pdf/fonts/FontProgram.h"
#include "pdf/fonts/PdfCidCMap.h"
#include "pdf/fonts/PdfFontDocument.h"
#include "pdf/fonts/PdfFontTrueType.h"
#include "pdf/fonts/PdfToUnicode.h"
#include "pdf/fonts/TrueTypeFile.h"
#include "platform/fonts/FontSubset.h"
#include "platform/fonts/Fonts.h"
#include "platform/sys/MappedFile.h"
#include "platform/sys/ThreadPool.h"
#include "platform/text/CodePages.h"

namespace qel {
namespace {

// The font file behind the font selected in dc. The file is read in place
// through a read-only mapping; only a font with no file of its own (or one
// whose file no longer matches it) is copied.
bool ReadFontSource(const TDeviceContext& dc, const std::string& family, TFontSource& src) {
    uint32_t table = FontTableTag("ttcf");
    uint32_t size = GetFontData(dc, table, 0, nullptr, 0);
    TFontFileInfo info;
    const bool known = GetFontFileInfo(dc, info);
    if (size == GDI_ERROR) {
        table = 0;
        size = GetFontData(dc, 0, 0, nullptr, 0);
    } else {
        src.Collection = true;
        if (known && info.IsCollection) {
            src.Face = info.FaceIndex;
        } else {
            uint8_t count[4];
            uint32_t faces =
                GetFontData(dc, table, 8, count, 4) == 4
                    ? uint32_t(count[0]) << 24 | uint32_t(count[1]) << 16 | uint32_t(count[2]) << 8 | count[3]
                    : 1;
            int index = 0;
            if (faces >= 2 && GetTTCIndex(family, index, int(std::min<uint32_t>(faces, INT_MAX))))
                src.Face = uint32_t(index);
        }
    }
    if (size == GDI_ERROR || size == 0 || size > uint32_t(INT_MAX)) return false;
    if (known && !info.Path.empty()) {
        src.Mapping = TMappedFile::Open(info.Path);
        if (src.Mapping && src.Mapping->Data().size() == size) {
            src.Data = src.Mapping->Data();
            return true;
        }
        src.Mapping.reset();
    }
    src.Copy.resize(size);
    if (GetFontData(dc, table, 0, src.Copy.data(), size) != size) return false;
    src.Data = src.Copy;
    return true;
}

// The glyphs a subset will hold: the requested ones, those of the requested
// characters and the missing glyph.
std::vector<uint32_t> KeptGlyphs(const TDeviceContext& dc, const TFontSubsetRequest& request) {
    std::vector<uint32_t> glyphs = request.GlyphIds;
    glyphs.push_back(0);
    for (char32_t u : request.Unicodes)
        if (uint32_t g = GetGlyphIndex(dc, u)) glyphs.push_back(g);
    return glyphs;
}

std::unique_ptr<TPdfDictionary> MakeIdentitySystemInfo(TPdfXref* xref) {
    auto info = std::make_unique<TPdfDictionary>(xref);
    info->AddItem("Supplement", 0);
    info->AddItemText("Ordering", "Identity");
    info->AddItemText("Registry", "Adobe");
    return info;
}

}  // namespace

void TPdfFontTrueType::PrepareForSaving() {
    if (fPreparedForSaving) return;
    fPreparedForSaving = true;
    if (fUnicode)
        PrepareUnicodeForSaving();
    else
        PrepareWinAnsiForSaving();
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
            if (fWinAnsiUsed.test(size_t(c)))
                widths += std::to_string(CodeWidth(uint8_t(c))) + ' ';
            else
                widths += "0 ";
        }
        widths += ']';
        FData->AddItem("Widths", std::make_unique<TPdfRawText>(std::move(widths)));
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
    if (TPdfAProfile::Of(fDoc->PDFA()).FontsMustBeEmbedded()) return true;
    if (!fDoc->EmbeddedTTF()) return false;
    const auto& installed = fDoc->TrueTypeFonts();
    if (fTrueTypeFontsIndex < 1 || size_t(fTrueTypeFontsIndex) > installed.size()) return true;
    const std::string& family = installed[size_t(fTrueTypeFontsIndex - 1)];
    const auto& ignore = fDoc->EmbeddedTTFIgnore();
    return std::find(ignore.begin(), ignore.end(), family) == ignore.end();
}

bool TPdfFontTrueType::GatherEmbedding(TFontSource& src, TFontSubsetRequest& request, bool& cff) {
    const auto& installed = fDoc->TrueTypeFonts();
    std::string family = fTrueTypeFontsIndex >= 1 && size_t(fTrueTypeFontsIndex) <= installed.size()
                             ? installed[size_t(fTrueTypeFontsIndex - 1)]
                             : std::string();
    TDeviceContext& dc = *fDoc->GetDCWithFont(this);
    if (!ReadFontSource(dc, family, src)) return false;
    TFontFileInfo fileInfo;
    cff = GetFontFileInfo(dc, fileInfo) && fileInfo.CffOutlines;

    request.FaceIndex = src.Face;
    for (int c = 32; c <= 255; ++c) {
        if (!fWinAnsiUsed.test(size_t(c))) continue;
        if (char16_t u = WinAnsiToUnicode(uint8_t(c))) request.Unicodes.push_back(u);
        // A symbol font maps its codes at U+F000 + code.
        request.Unicodes.push_back(char32_t(0xF000 + c));
    }
    for (char32_t c : fUsedWideChar) request.Unicodes.push_back(c);
    // The glyphs the sibling's text is written with, whichever cmap
    // entry (a symbol font's, say) they were found through.
    for (const TUsedWide& u : fUsedWide)
        if (u.Glyph != 0) request.GlyphIds.push_back(u.Glyph);
    for (const auto& shaped : fShapedGlyphs) request.GlyphIds.push_back(shaped.first);

    if (!fDoc->EmbeddedWholeTTF()) {
        src.Kept = KeptGlyphs(dc, request);
        // What measuring made resident of the font files is not needed
        // while the subset is made.
        ReleaseFontFilePages();
    }
    return true;
}

void TPdfFontTrueType::StartEmbedding(TThreadPool* pool) {
    if (fUnicode || fPreparedForSaving || fPendingProgram || !EmbeddingWanted()) return;
    auto src = std::make_shared<TFontSource>();
    auto pending = std::make_unique<TPendingFontProgram>();
    if (!GatherEmbedding(*src, pending->Request, pending->Cff)) return;
    const bool whole = fDoc->EmbeddedWholeTTF();
    const bool deflate = fDoc->CompressionMethod() == TPdfCompressionMethod::cmFlateDecode;
    auto make = [src, request = pending->Request, cff = pending->Cff, whole, deflate] {
        IsolateGlyphOutlines(*src, cff);
        return MakeFontProgram(*src, request, cff, whole, deflate);
    };
    if (pool) {
        pending->Result = pool->Submit(std::move(make));
    } else {
        std::promise<TFontProgram> made;
        made.set_value(make());
        pending->Result = made.get_future();
    }
    fPendingProgram = std::move(pending);
}

void TPdfFontTrueType::EmbedFontProgram() {
    TFontProgram made;
    TFontSubsetRequest request;
    bool cff = false;
    if (std::unique_ptr<TPendingFontProgram> pending = std::move(fPendingProgram)) {
        made = pending->Result.get();
        request = std::move(pending->Request);
        cff = pending->Cff;
    } else {
        TFontSource src;
        if (!GatherEmbedding(src, request, cff)) return;
        IsolateGlyphOutlines(src, cff);
        made = MakeFontProgram(src, request, cff, fDoc->EmbeddedWholeTTF(), false);
    }
    TDeviceContext& dc = *fDoc->GetDCWithFont(this);
    std::string& program = made.Bytes;
    const bool subset = made.Subset;
    if (program.empty() || program.size() > size_t(INT_MAX)) return;

    if (subset) {
        if (TPdfName* name = fFontDescriptor->PdfNameByName("FontName")) {
            std::string prefixed = name->AppendPrefix(program);
            if (TPdfName* base = FData->PdfNameByName("BaseFont"))
                base->SetValue(prefixed);
            else
                FData->AddItem("BaseFont", std::string_view(prefixed));
        }
    }
    auto* stream = new TPdfStream(fDoc);
    stream->Writer().Add(program.data(), int(program.size()));
    if (!made.Deflated.empty()) stream->AdoptCompression(std::move(made.Deflated));
    if (cff) {
        stream->Attributes()->AddItem("Subtype", "CIDFontType0C");
        fFontDescriptor->AddItem("FontFile3", stream);
    } else {
        stream->Attributes()->AddItem("Length1", int(program.size()));
        fFontDescriptor->AddItem("FontFile2", stream);
    }
    fFontFile2 = stream;
    if (TPdfAProfile::Of(fDoc->PDFA()).FontsDescribeEveryGlyph()) {
        // The composite fonts on this descriptor list the CIDs they hold.
        std::vector<uint32_t> kept = request.GlyphIds;
        for (char32_t u : request.Unicodes)
            if (uint32_t g = GetGlyphIndex(dc, u)) kept.push_back(g);
        std::string bits = CidSetBits(cff ? CffProgramCids(program, kept, subset) : TrueTypeProgramCids(program, kept));
        if (!bits.empty()) {
            auto* cidSet = new TPdfStream(fDoc);
            cidSet->Writer().Add(bits.data(), int(bits.size()));
            fFontDescriptor->AddItem("CIDSet", cidSet);
        }
    }
    if (cff) {
        fCffProgram = true;
        MakeCffWinAnsiComposite();
    }
}

void TPdfFontTrueType::MakeCffWinAnsiComposite() {
    TPdfXref* xref = fDoc->Xref();
    TDeviceContext& dc = *fDoc->GetDCWithFont(this);
    // Each used code shows the CID (the glyph id) of its character.
    std::vector<std::pair<uint8_t, uint16_t>> codes;
    std::string widths = "[";
    for (int c = 32; c <= 255; ++c) {
        if (!fWinAnsiUsed.test(size_t(c))) continue;
        uint32_t glyph = 0;
        if (char16_t u = WinAnsiToUnicode(uint8_t(c))) glyph = GetGlyphIndex(dc, u);
        if (glyph == 0) glyph = GetGlyphIndex(dc, char32_t(0xF000 + c));
        if (glyph > 0xFFFF) glyph = 0;
        codes.emplace_back(uint8_t(c), uint16_t(glyph));
        widths += std::to_string(glyph) + '[' + std::to_string(CodeWidth(uint8_t(c))) + ']';
    }
    widths += ']';

    std::string baseFont = fName;
    if (TPdfName* n = FData->PdfNameByName("BaseFont")) baseFont = n->Value();
    auto* descendant = new TPdfDictionary(xref);
    xref->AddObject(descendant);
    descendant->AddItem("Type", "Font");
    descendant->AddItem("Subtype", "CIDFontType0");
    descendant->AddItem("BaseFont", std::string_view(baseFont));
    descendant->AddItem("CIDSystemInfo", MakeIdentitySystemInfo(xref));
    descendant->AddItem("DW", int(fDefaultWidth));
    descendant->AddItem("W", std::make_unique<TPdfRawText>(std::move(widths)));
    descendant->AddItem("FontDescriptor", fFontDescriptor);

    const std::string cmapName = "WinAnsi-" + fShortCut;
    auto* encoding = new TPdfStream(fDoc);
    encoding->Attributes()->AddItem("Type", "CMap");
    encoding->Attributes()->AddItem("CMapName", std::string_view(cmapName));
    encoding->Attributes()->AddItem("CIDSystemInfo", MakeIdentitySystemInfo(xref));
    WriteByteToCidCMap(encoding->Writer(), cmapName, codes);

    for (const char* key : {"FirstChar", "LastChar", "Widths", "FontDescriptor"}) FData->RemoveItem(key);
    FData->AddItem("Subtype", "Type0");
    FData->AddItem("Encoding", encoding);
    auto descendants = std::make_unique<TPdfArray>(xref);
    descendants->AddItem(descendant);
    FData->AddItem("DescendantFonts", std::move(descendants));
}

void TPdfFontTrueType::PrepareUnicodeForSaving() {
    TPdfFontTrueType* w = fWinAnsiFont;
    TPdfXref* xref = fDoc->Xref();
    const bool everyGlyph = TPdfAProfile::Of(fDoc->PDFA()).FontsDescribeEveryGlyph();

    std::string baseFont = fName;
    if (TPdfName* n = w->Data()->PdfNameByName("BaseFont")) baseFont = n->Value();
    // The Type0 font is named after its descendant, subset tag included.
    if (TPdfName* own = FData->PdfNameByName("BaseFont")) own->SetValue(baseFont);

    auto* descendant = new TPdfDictionary(xref);
    xref->AddObject(descendant);
    descendant->AddItem("Type", "Font");
    // A CFF program maps CIDs to glyphs itself; its CIDs are the glyph ids.
    const bool cff = w->fCffProgram;
    descendant->AddItem("Subtype", cff ? "CIDFontType0" : "CIDFontType2");
    descendant->AddItem("BaseFont", std::string_view(baseFont));
    if (everyGlyph && !cff) descendant->AddItem("CIDToGIDMap", "Identity");
    descendant->AddItem("CIDSystemInfo", MakeIdentitySystemInfo(xref));

    // The code space covers every glyph the map names.
    const std::vector<char32_t>& chars = w->fUsedWideChar;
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
    if (everyGlyph || !w->fFixedWidth) {
        std::string widths = "[";
        for (const TUsedWide& u : used) {
            if (u.Glyph == 0) continue;
            widths += std::to_string(u.Glyph) + '[' + std::to_string(u.Width) + ']';
        }
        std::vector<bool> listed(65536, false);
        // Glyph 0 of a character the face lacks is listed only when drawn
        // (as a shaped glyph): it then advances by its own width.
        for (const TUsedWide& u : used) listed[u.Glyph] = u.Glyph != 0;
        for (const auto& shaped : w->fShapedGlyphs)
            if (!listed[shaped.first])
                widths += std::to_string(shaped.first) + '[' + std::to_string(shaped.second) + ']';
        widths += ']';
        descendant->AddItem("W", std::make_unique<TPdfRawText>(std::move(widths)));
    }
    descendant->AddItem("FontDescriptor", w->fFontDescriptor);
    auto descendants = std::make_unique<TPdfArray>(xref);
    descendants->AddItem(descendant);
    FData->AddItem("DescendantFonts", std::move(descendants));

    auto* cmap = new TPdfStream(fDoc);
    // Every two-byte code: a range is checked byte by byte, so one from the
    // lowest to the highest glyph would leave glyphs between them outside.
    WriteToUnicodeCMap(cmap->Writer(), fShortCut, chars, used, 0x0000, 0xFFFF, w->fShapedTexts);
    FData->AddItem("ToUnicode", cmap);
}

}  // namespace qel
