// Comment records that ask the PDF output for outlines, bookmarks and links.
#include <cstring>

#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/gdi/PdfEnum.h"
#include "platform/CodePages.h"
#include "platform/EmfReader.h"

namespace qel {
namespace {

enum TPdfGDIComment : uint8_t {
    pgcOutline = 0, pgcBookmark = 1, pgcLink = 2, pgcLinkNoBorder = 3, pgcJpegDirect = 4
};

int32_t Int32At(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);  // little-endian, as the record is
    return int32_t(v);
}

// The text without leading and trailing bytes of 32 or less.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && uint8_t(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

}  // namespace

void TPdfEnum::OnComment(const TEmfRecord& rec) {
    TEmfCommentRecord c = ReadComment(rec);
    if (c.data.size() <= 1) return;
    auto kind = uint8_t(c.data[0]);
    if (kind > pgcJpegDirect) return;
    std::string_view payload = c.data.substr(1);
    try {
        HandleComment(kind, payload);
    } catch (const Exception&) {
        // A faulty comment never stops the rendering.
    }
}

void TPdfEnum::HandleComment(uint8_t kind, std::string_view p) {
    TPdfDocument* doc = fCanvas->Doc();
    switch (kind) {
        case pgcOutline: {
            if (p.size() <= 1) return;
            std::u16string title = Utf8ToUtf16(Trimmed(p.substr(1)));
            doc->CreateOutline(title, uint8_t(p[0]), fCanvas->IntToPageY(Current().CurPos.y));
            break;
        }
        case pgcBookmark:
            doc->CreateBookMark(fCanvas->IntToPageY(Current().CurPos.y), std::string(p));
            break;
        case pgcLink:
        case pgcLinkNoBorder: {
            if (p.size() <= 16) return;
            TPdfIntRect r{Int32At(p.data()), Int32At(p.data() + 4), Int32At(p.data() + 8), Int32At(p.data() + 12)};
            TPdfRect rect = fCanvas->IntRectToPage(r, true);
            doc->CreateLink(rect, std::string(p.substr(16)), TPdfAnnotationBorder::abSolid,
                            kind == pgcLink ? 1 : 0);
            break;
        }
        case pgcJpegDirect:
            // Direct JPEG images come with the image objects.
            break;
    }
}

}  // namespace qel
