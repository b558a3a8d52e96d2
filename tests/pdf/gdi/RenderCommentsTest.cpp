// Comment records asking for outlines, bookmarks and links.
#include <gtest/gtest.h>

#include <cstring>

#include "pdf/QelPdf.h"
#include "pdf/document/PdfDestination.h"
#include "pdf/document/PdfOutline.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Builds a comment record's data: one kind byte, then the payload. The count-and-char constructor
// keeps the byte even when kind is 0, which a C string would lose.
std::string Comment(uint8_t kind, std::string_view payload) {
    return std::string(1, char(kind)) + std::string(payload);
}

// Packs the four edges as 16 raw bytes in the machine's own byte order, left, top, right, bottom;
// a link's target name follows directly after them.
std::string Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    std::string s(16, '\0');
    int32_t v[4] = {l, t, r, b};
    std::memcpy(s.data(), v, 16);
    return s;
}

TMetafile Build(const std::function<void(TEmfWriter&)>& draw) {
    TEmfWriter w(793, 1123);
    draw(w);
    TMetafile mf;
    mf.SetBytes(w.Finish());
    return mf;
}

TEST(RenderComments, OutlinesBookmarksAndLinks) {
    TPdfDocument doc(true);
    doc.SetCompressionMethod(TPdfCompressionMethod::cmNone);
    TPdfPage* page = doc.AddPage();
    TMetafile mf = Build([](TEmfWriter& w) {
        w.GdiComment(Comment(2, Rect(76, 96, 176, 116) + "target"));  // link before its bookmark
        // The current position gives the outline entry its height, so this move has to precede the
        // comment.
        w.MoveToEx(0, 96);
        // The byte after the kind is not part of the title, and the blanks and tab around the text
        // are expected to be trimmed.
        w.GdiComment(Comment(0, std::string("\x01", 1) + "  第一章 \t"));
        w.MoveToEx(0, 192);
        w.GdiComment(Comment(1, "target"));
        w.GdiComment(Comment(3, Rect(0, 0, 10, 10) + "target"));
        w.GdiComment(Comment(5, "ignored"));
        w.GdiComment(Comment(1, "target"));  // duplicate: dropped, rendering goes on
        // Five bytes cannot hold the 16-byte rectangle, so no annotation may come of it.
        w.GdiComment(Comment(2, "short"));
        w.GdiComment(std::string(1, '\0'));
    });
    doc.Canvas()->RenderMetaFile(mf);
    TPdfOutlineEntry* first = doc.OutlineRoot()->First();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Title(), u"第一章");
    EXPECT_EQ(first->Dest()->Top(), 842 - 72);  // y 96 px is 72 pt from the top
    TPdfArray* annots = page->PdfArrayByName("Annots");
    ASSERT_NE(annots, nullptr);
    // Only the two complete link records count. They stand in record order, although the first got
    // its destination later.
    ASSERT_EQ(annots->ItemCount(), 2);
    auto* link = dynamic_cast<TPdfDictionary*>(annots->Items(0));
    auto* noBorder = dynamic_cast<TPdfDictionary*>(annots->Items(1));
    ASSERT_NE(link, nullptr);
    ASSERT_NE(noBorder, nullptr);
    // At 0.75 points a pixel, 76 gives 57 and the last column, 175, gives 131.25; row 96 gives 842
    // - 72 = 770 and row 115 gives 842 - 86.25 = 755.75.
    std::string body = qeltest::Written([&](TPdfWrite& w) { link->WriteBodyTo(w); });
    // Right and bottom edges are exclusive, as GDI has them.
    EXPECT_NE(body.find("/Rect[57 755.75 131.25 770]"), std::string::npos) << body;
    EXPECT_NE(body.find("/Dest["), std::string::npos) << body;  // filled in by the bookmark
    std::string nb = qeltest::Written([&](TPdfWrite& w) { noBorder->WriteBodyTo(w); });
    EXPECT_NE(nb.find("/BS<</W 0>>"), std::string::npos) << nb;
    EXPECT_NE(nb.find("/Dest["), std::string::npos) << nb;
}

}  // namespace
