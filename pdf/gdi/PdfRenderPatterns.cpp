// Brush patterns of the metafile renderer: hatched, monochrome and DIB
// pattern brushes become coloured tiling patterns, listed in the resources
// the canvas writes for (the page's, or the form's being replayed).
#include <algorithm>
#include <cmath>
#include <string>

#include "pdf/document/PdfDocument.h"
#include "pdf/document/PdfPage.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/file/PdfXref.h"
#include "pdf/gdi/PdfDibColors.h"
#include "pdf/gdi/PdfEnum.h"
#include "platform/emf/EmfReader.h"
#include "platform/image/Bitmap.h"

namespace qel {

using namespace emf;

namespace {

// A hatch cell is 8 x 8 device pixels, its lines one pixel wide. A pixel is
// never taken smaller than this many points, so that a fine reference
// device does not make a pattern of dust.
constexpr int kHatchCell = 8;
constexpr double kMinPixel = 0.25;

// The lines of a hatch style: horizontal, vertical, falling (top left to
// bottom right) and rising. False for an unknown style.
struct THatchLines {
    bool horizontal = false, vertical = false, falling = false, rising = false;
};

bool HatchLines(int32_t hatch, THatchLines& l) {
    switch (hatch) {
        case HS_HORIZONTAL: l.horizontal = true; return true;
        case HS_VERTICAL: l.vertical = true; return true;
        case HS_FDIAGONAL: l.falling = true; return true;
        case HS_BDIAGONAL: l.rising = true; return true;
        case HS_CROSS: l.horizontal = l.vertical = true; return true;
        case HS_DIAGCROSS: l.falling = l.rising = true; return true;
        default: return false;
    }
}

bool IsPatterned(const TEnumBrush& b) {
    THatchLines unused;
    return b.Bitmap || (b.Style == int32_t(BS_HATCHED) && HatchLines(b.Hatch, unused));
}

// A coloured tiling pattern of one cell, width x height points, whose cell
// has its top left corner at (left, top); the registry owns it.
TPdfStream* NewTilingPattern(TPdfDocument* doc, double width, double height, double left, double top,
                             std::unique_ptr<TPdfDictionary> resources) {
    auto* p = new TPdfStream(doc);
    TPdfDictionary* a = p->Attributes();
    a->AddItem("Type", "Pattern");
    a->AddItem("PatternType", 1);
    a->AddItem("PaintType", 1);
    a->AddItem("TilingType", 1);
    a->AddItem("BBox", TPdfArray::CreateReals(nullptr, {0, 0, width, height}));
    a->AddItem("XStep", std::make_unique<TPdfReal>(width));
    a->AddItem("YStep", std::make_unique<TPdfReal>(height));
    a->AddItem("Matrix", TPdfArray::CreateReals(nullptr, {1, 0, 0, 1, left, top - height}));
    a->AddItem("Resources", std::move(resources));
    return p;
}

void Segment(TPdfWrite& w, double x1, double y1, double x2, double y2) {
    w.AddWithSpace(x1).AddWithSpace(y1).Add("m\n").AddWithSpace(x2).AddWithSpace(y2).Add("l\n");
}

// The cell of a hatch: the background (when given) filled, then the lines
// in the brush colour. Cell space has y upwards; a diagonal is drawn in
// three cells' places so that its ends join the neighbours' lines.
void WriteHatchCell(TPdfWrite& w, const THatchLines& l, int32_t color, int32_t background, bool opaque, double cell) {
    if (opaque) {
        w.AddColorStr(uint32_t(background)).Add("rg\n");
        w.Add("0 0 ").AddWithSpace(cell).AddWithSpace(cell).Add("re\nf\n");
    }
    w.AddColorStr(uint32_t(color)).Add("RG\n").AddWithSpace(cell / kHatchCell).Add("w\n");
    const double mid = cell / 2;
    if (l.horizontal) Segment(w, 0, mid, cell, mid);
    if (l.vertical) Segment(w, mid, 0, mid, cell);
    for (double k : {-cell, 0.0, cell}) {
        if (l.falling) Segment(w, k, cell, k + cell, 0);
        if (l.rising) Segment(w, k, 0, k + cell, cell);
    }
    w.Add("S\n");
}

}  // namespace

TPdfDictionary* TPdfEnum::ResourceDictionary(std::string_view kind) {
    TPdfCanvas& c = *fCanvas;
    TPdfDictionary* res = fPort.FormResources();
    if (!res && c.HasPage()) res = c.Page()->PdfDictionaryByName("Resources");
    if (!res || !c.Doc()) return nullptr;
    TPdfDictionary* d = res->PdfDictionaryByName(kind);
    if (!d) {
        d = new TPdfDictionary(c.Doc()->Xref());
        res->AddItem(kind, d);
    }
    return d;
}

std::string TPdfEnum::AddResource(std::string_view kind, std::string_view prefix, TPdfObject* object) {
    TPdfDictionary* d = ResourceDictionary(kind);
    if (!d || !object) return {};
    std::string name = std::string(prefix) + std::to_string(object->ObjectNumber());
    if (!d->ValueByName(name)) d->AddItem(name, object);
    return name;
}

std::string TPdfEnum::BrushPattern() {
    const TEnumDCState& s = Current();
    const TEnumBrush& b = s.Brush;
    TPdfCanvas& c = *fCanvas;
    if (!c.Doc() || !fPort.Out() || !ResourceDictionary("Pattern")) return {};
    const double pixel = std::max(kMinPixel, std::fabs(double(fMap->DevScaleX())));
    // A context starts with an opaque white background.
    const bool opaque = s.BkMode == int32_t(OPAQUE) || s.BkMode == 0;
    const int32_t background = s.BkColorSet ? s.BkColor : 0xFFFFFF;
    std::string key;
    if (b.Bitmap) {
        key = "b" + std::to_string(reinterpret_cast<uintptr_t>(b.Bitmap.get()));
        if (b.Mono) key += " " + std::to_string(s.TextColor) + " " + std::to_string(background);
    } else {
        key = "h" + std::to_string(b.Hatch) + " " + std::to_string(b.Color);
        if (opaque) key += " " + std::to_string(background);
    }
    key += " " + std::to_string(pixel) + " " + std::to_string(fMap->OffsetX()) + " " + std::to_string(fMap->OffsetY());
    if (auto it = fPatterns.find(key); it != fPatterns.end()) return it->second;

    TPdfDocument* doc = c.Doc();
    TPdfStream* pattern = nullptr;
    // Cells start at the device origin, the top left of the drawing.
    const double left = fMap->OffsetX();
    const double top = (fMap->PageHeight()) - double(fMap->OffsetY());
    if (b.Bitmap) {
        const TBitmap& cell = *b.Bitmap;
        std::string image;
        if (b.Mono) {
            // Clear bits take the text colour, set bits the background's.
            TBitmap two(cell.Width(), cell.Height(), TPixelFormat::pf24bit);
            for (int y = 0; y < cell.Height(); ++y)
                for (int x = 0; x < cell.Width(); ++x)
                    two.SetPixel(x, y, TColorRef(cell.PixelIndex(x, y) == 0 ? s.TextColor : background));
            image = doc->CreateOrGetImage(&two, nullptr, nullptr);
        } else {
            image = doc->CreateOrGetImage(&cell, nullptr, nullptr);
        }
        TPdfXObject* x = image.empty() ? nullptr : doc->GetXObject(image);
        if (!x) return {};
        const double w = pixel * cell.Width(), h = pixel * cell.Height();
        auto resources = std::make_unique<TPdfDictionary>(doc->Xref());
        auto xobjects = std::make_unique<TPdfDictionary>(doc->Xref());
        xobjects->AddItem("Im", static_cast<TPdfObject*>(x));
        resources->AddItem("XObject", std::move(xobjects));
        pattern = NewTilingPattern(doc, w, h, left, top, std::move(resources));
        TPdfWrite& out = pattern->Writer();
        out.Add("q\n").AddWithSpace(w).Add("0 0 ").AddWithSpace(h).Add("0 0 cm\n/Im Do\nQ\n");
    } else {
        THatchLines lines;
        if (!HatchLines(b.Hatch, lines)) return {};
        const double cell = pixel * kHatchCell;
        pattern = NewTilingPattern(doc, cell, cell, left, top, std::make_unique<TPdfDictionary>(doc->Xref()));
        WriteHatchCell(pattern->Writer(), lines, b.Color, background, opaque, cell);
    }
    std::string name = AddResource("Pattern", "QelPat", pattern);
    fPatterns.emplace(key, name);
    return name;
}

void TPdfEnum::SetBrushFill() {
    // Inside a path bracket the brush is written when the path is painted.
    if (Capturing()) return;
    const TEnumBrush& b = Current().Brush;
    if (IsPatterned(b)) {
        const std::string name = BrushPattern();
        if (!name.empty()) {
            if (fFillColor != kPatternFill || fFillPattern != name) {
                if (TPdfWrite* w = fPort.Out()) w->Add("/Pattern cs /").AddEscapeName(name.c_str()).Add(" scn\n");
                fFillColor = kPatternFill;
                fFillPattern = name;
            }
            return;
        }
    }
    SetFillColor(b.Color);
}

// CREATEMONOBRUSH and CREATEDIBPATTERNBRUSHPT: the bitmap is decoded once;
// a brush whose bitmap cannot be read paints in black. A colour table of
// palette indices names colours of the default palette.
void TPdfEnum::OnCreatePatternBrush(const TEmfRecord& rec) {
    TEnumObjectEntry* e = Slot(rec.U32(8));
    if (!e) return;
    *e = TEnumObjectEntry{};
    e->kind = OBJ_BRUSH;
    e->BrushStyle = int32_t(BS_DIBPATTERNPT);
    const uint32_t offBmi = rec.U32(16), cbBmi = rec.U32(20), offBits = rec.U32(24), cbBits = rec.U32(28);
    if (offBmi == 0 || offBits == 0 || cbBmi == 0 || cbBits == 0) return;
    try {
        auto bitmap = std::make_shared<TBitmap>();
        const std::string_view bmi = rec.Slice(offBmi, cbBmi, "brush bitmap header");
        const bool indices = rec.Type() == EMR_CREATEDIBPATTERNBRUSHPT && rec.U32(12) == DIB_PAL_COLORS;
        const std::string colors = indices ? DibWithPaletteColors(bmi) : std::string();
        bitmap->LoadFromDIB(indices ? std::string_view(colors) : bmi, rec.Slice(offBits, cbBits, "brush bitmap bits"));
        if (bitmap->Empty()) return;
        if (!ChargeBitmapPixels(int64_t(bitmap->Width()) * bitmap->Height())) return;
        e->BrushMono = rec.Type() == EMR_CREATEMONOBRUSH && bitmap->PixelFormat() == TPixelFormat::pf1bit;
        e->BrushBitmap = std::move(bitmap);
    } catch (const Exception&) {
        e->BrushBitmap.reset();
    }
}

}  // namespace qel
