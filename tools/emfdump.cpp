// emfdump FILE.emf (- for standard input): lists the records of an enhanced metafile as the reader
// sees them: offset, type, size and key fields, and why a record is skipped.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/emf/EmfReader.h"
#include "tools/cli/CommandLine.h"

using namespace qel;
using namespace qel::emf;

namespace {

// Converts UTF-16 to UTF-8 for the listing, choosing one to four bytes by the size of the code
// point. For example U+6625 takes the three-byte branch and gives E6 98 A5.
std::string Utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra ++i steps over the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        // Control characters, line breaks and zeros among them, become dots, so that a text cannot
        // break the one line each record has.
        if (c < 0x20) {
            out += '.';
            continue;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string R(const RectL& r) {
    std::ostringstream o;
    o << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
    return o.str();
}

std::string P(const PointL& p) {
    std::ostringstream o;
    o << "(" << p.x << "," << p.y << ")";
    return o.str();
}

// The longest result, "0x" with eight digits and the closing zero, takes 11 of the 16 bytes.
std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Stock objects are marked by a high bit in the handle, which is taken off for display: 0x80000005
// prints as "stock 5", while an object the metafile created prints its plain index.
std::string Index(uint32_t ih) {
    if (IsStockObject(ih)) return "stock " + std::to_string(ih & ~ENHMETA_STOCK_OBJECT);
    return std::to_string(ih);
}

// Picks the decoder by the record's layout, not its type, so types that share a layout share a
// case. The decoders may raise EEmfError for a malformed record; it is left to main, which prints
// the reason in place of the fields.
std::string Fields(const TEmfRecord& rec) {
    std::ostringstream o;
    const TEmfRecordFacts* facts = EmfRecordFacts(rec.Type());
    // A type without facts is treated like a layout without fields: the result is empty and the
    // record still gets its line with offset, name and size.
    switch (facts ? facts->Layout : TEmfLayout::None) {
        case TEmfLayout::Header: {
            TEmfHeaderInfo h = ReadHeader(rec);
            o << "bounds=" << R(h.header.rclBounds) << " frame=" << R(h.header.rclFrame)
              << " nBytes=" << h.header.nBytes << " nRecords=" << h.header.nRecords << " nHandles=" << h.header.nHandles
              << " device=" << h.header.szlDevice.cx << "x" << h.header.szlDevice.cy
              << " mm=" << h.header.szlMillimeters.cx << "x" << h.header.szlMillimeters.cy;
            // The size in micrometers belongs to a later extension of the header, so it is shown
            // only when the header has it.
            if (h.hasMicrometers) o << " um=" << h.szlMicrometers.cx << "x" << h.szlMicrometers.cy;
            if (!h.description.empty()) o << " description=\"" << Utf8(h.description) << "\"";
            break;
        }
        case TEmfLayout::Poly: {
            TEmfPoly p = ReadPoly(rec);
            o << "bounds=" << R(p.bounds) << " points=" << p.points.size();
            // Four points at most keep the line readable; the count printed before them is the
            // full one, and dots mark that more follow.
            for (uint32_t i = 0; i < p.points.size() && i < 4; ++i) o << " " << P(p.points[i]);
            if (p.points.size() > 4) o << " ...";
            break;
        }
        case TEmfLayout::PolyPoly: {
            TEmfPolyPoly p = ReadPolyPoly(rec);
            o << "bounds=" << R(p.bounds) << " polys=" << p.counts.size() << " points=" << p.points.size();
            break;
        }
        case TEmfLayout::PolyDraw: {
            TEmfPolyDraw p = ReadPolyDraw(rec);
            o << "bounds=" << R(p.bounds) << " points=" << p.points.size();
            break;
        }
        // Offsets count from the start of the record. Its type and size take the first 8 bytes, so
        // the first field is at 8 and the second at 12.
        case TEmfLayout::Extent: o << "cx=" << rec.I32(8) << " cy=" << rec.I32(12); break;
        case TEmfLayout::Point: o << P(PointL{rec.I32(8), rec.I32(12)}); break;
        case TEmfLayout::Mode: o << "mode=" << rec.U32(8); break;
        case TEmfLayout::TextAlign: o << "align=" << Hex(rec.U32(8)); break;
        case TEmfLayout::Color: o << "color=" << Hex(rec.U32(8)); break;
        case TEmfLayout::Relative: o << "relative=" << rec.I32(8); break;
        case TEmfLayout::Object: o << "object=" << Index(rec.U32(8)); break;
        case TEmfLayout::XForm: {
            XForm x = rec.As<EmrXForm>().xform;
            o << "xform=(" << x.eM11 << "," << x.eM12 << "," << x.eM21 << "," << x.eM22 << "," << x.eDx << "," << x.eDy
              << ")";
            // Only this record type has a mode after the matrix: 8 bytes of type and size and six
            // 4-byte floats put it at offset 32.
            if (rec.Type() == EMR_MODIFYWORLDTRANSFORM) o << " mode=" << rec.U32(32);
            break;
        }
        case TEmfLayout::Pen: {
            // The width of a simple pen is stored as a point, of which only x counts.
            EmrCreatePen r = rec.As<EmrCreatePen>();
            o << "object=" << r.ihPen << " style=" << Hex(r.lopn.lopnStyle) << " width=" << r.lopn.lopnWidth.x
              << " color=" << Hex(r.lopn.lopnColor);
            break;
        }
        case TEmfLayout::ExtPen: {
            TEmfExtPenRecord r = ReadExtCreatePen(rec);
            o << "object=" << r.ihPen << " style=" << Hex(r.elp.elpPenStyle) << " width=" << r.elp.elpWidth
              << " brush=" << r.elp.elpBrushStyle << " color=" << Hex(r.elp.elpColor)
              << " entries=" << r.styleEntries.size();
            break;
        }
        case TEmfLayout::Brush: {
            EmrCreateBrushIndirect r = rec.As<EmrCreateBrushIndirect>();
            o << "object=" << r.ihBrush << " style=" << r.lb.lbStyle << " color=" << Hex(r.lb.lbColor)
              << " hatch=" << r.lb.lbHatch;
            break;
        }
        case TEmfLayout::Font: {
            // The int casts below make the one-byte fields print as numbers; streamed as they are,
            // they would come out as characters.
            TEmfFontRecord f = ReadCreateFont(rec);
            o << "object=" << f.ihFont << " height=" << f.logFont.lfHeight << " weight=" << f.logFont.lfWeight
              << " italic=" << int(f.logFont.lfItalic) << " charset=" << int(f.logFont.lfCharSet)
              << " escapement=" << f.logFont.lfEscapement << " face=\"" << Utf8(FaceName(f.logFont)) << "\"";
            break;
        }
        case TEmfLayout::Rect: o << R(rec.As<EmrRect>().rcl); break;
        case TEmfLayout::RoundRect: {
            EmrRoundRect r = rec.As<EmrRoundRect>();
            o << R(r.rclBox) << " corner=" << r.szlCorner.cx << "x" << r.szlCorner.cy;
            break;
        }
        case TEmfLayout::Arc: {
            EmrArc r = rec.As<EmrArc>();
            o << R(r.rclBox) << " start=" << P(r.ptlStart) << " end=" << P(r.ptlEnd);
            break;
        }
        case TEmfLayout::Text: {
            TEmfTextRecord t = ReadTextOut(rec);
            // Summed in 64 bits, since many 32-bit advances could overflow a 32-bit total.
            int64_t sum = 0;
            for (uint32_t i = 0; i < t.dx.size(); ++i) sum += t.dx[i];
            o << "ref=" << P(t.reference) << " chars=" << t.nChars << " options=" << Hex(t.options)
              << " rcl=" << R(t.rcl) << " bounds=" << R(t.bounds);
            // A text without an advance array prints "nodx", which keeps it apart from one whose
            // advances add up to 0.
            if (t.hasDx)
                o << " dxsum=" << sum;
            else
                o << " nodx";
            o << " text=\"" << Utf8(t.Text()) << "\"";
            break;
        }
        case TEmfLayout::Comment: {
            TEmfCommentRecord c = ReadComment(rec);
            o << "bytes=" << c.data.size();
            // The first byte tells kinds of comment apart at a glance. Going through uint8_t keeps
            // it positive where char is signed: F0 prints as 240, not -16. An empty comment has no
            // such byte.
            if (!c.data.empty()) o << " kind=" << int(uint8_t(c.data[0]));
            break;
        }
        case TEmfLayout::Region: {
            TEmfRegionRecord g = ReadRegion(rec);
            // The clipping record carries a combine mode where the other region records have
            // bounds, so one or the other is printed.
            if (rec.Type() == EMR_EXTSELECTCLIPRGN)
                o << "mode=" << g.mode;
            else
                o << "bounds=" << R(g.bounds);
            // Of the region records only these two name a brush, which may be a stock object.
            if (rec.Type() == EMR_FILLRGN || rec.Type() == EMR_FRAMERGN) o << " brush=" << Index(g.ihBrush);
            // A record may come without region data; rects is then left out instead of being shown
            // as 0.
            if (g.hasRegion) o << " rects=" << g.rects.size() << " rgnbound=" << R(g.region.rcBound);
            break;
        }
        case TEmfLayout::Bitmap: {
            // For the bitmap header and the pixels only their sizes are listed, never their
            // content.
            TEmfBitmapRecord b = ReadBitmap(rec);
            o << "dest=(" << b.xDest << "," << b.yDest << " " << b.cxDest << "x" << b.cyDest << ") src=(" << b.xSrc
              << "," << b.ySrc << " " << b.cxSrc << "x" << b.cySrc << ") rop=" << Hex(b.rop) << " bmi=" << b.bmi.size()
              << " bits=" << b.bits.size();
            break;
        }
        case TEmfLayout::Gradient: {
            TEmfGradientRecord g = ReadGradientFill(rec);
            o << "mode=" << g.mode << " vertices=" << g.vertices.size() << " meshes=" << g.meshCount;
            break;
        }
        default: break;
    }
    return o.str();
}

// Types without a known name are printed by number, such as "type 200", so that each line can
// still be matched to its record.
std::string Name(uint32_t type) {
    const char* n = EmfRecordName(type);
    return n ? n : "type " + std::to_string(type);
}

const char* const kUsage =
    "usage: emfdump FILE.emf\n"
    "  lists the records of an enhanced metafile (- reads standard input)\n"
    "  -h, --help          this text\n"
    "  --version           the program's name and version\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    try {
        // With no options listed, the parser refuses everything but help and version. Whatever
        // else arrives here is an operand, and its value is a file name or "-".
        for (const cli::TArgument& a : cli::ParseArguments(argc, argv, {})) {
            if (a.Name == "help") {
                std::cout << kUsage << cli::kExitCodesHelp;
                return 0;
            }
            if (a.Name == "version") {
                std::cout << cli::VersionLine("emfdump") << "\n";
                return 0;
            }
            files.push_back(a.Value);
        }
        if (files.size() != 1) throw cli::TUsageError("one metafile is needed (see --help)");
    } catch (const cli::TUsageError& e) {
        return cli::Report("emfdump", e.what(), cli::kExitUsage);
    }
    const std::string& name = files[0];
    std::ifstream file;
    if (name != "-") file.open(name, std::ios::binary);
    // For "-" the file stream is left unopened and the reference goes to standard input, so the
    // check and the reading below serve both cases.
    std::istream& in = name == "-" ? std::cin : file;
    if (!in) return cli::Report("emfdump", "cannot read " + name + ": " + std::strerror(errno), cli::kExitFailure);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    TEmfReader reader(data);
    TEmfRecord rec;
    TEmfSkip skip;
    uint64_t records = 0;
    for (;;) {
        // Each step gives a record in rec, a skipped stretch described by skip, or the end. Skips
        // do not stop the loop by themselves; it runs until the reader says End.
        TEmfReader::TStep s = reader.Step(rec, skip);
        if (s == TEmfReader::TStep::End) break;
        if (s == TEmfReader::TStep::Record) {
            ++records;
            std::string f;
            // A record whose fields cannot be decoded costs only its own details: it is still
            // listed and counted, and the walk goes on.
            try {
                f = Fields(rec);
            } catch (const EEmfError& e) {
                f = std::string("(unreadable: ") + e.what() + ")";
            }
            std::printf("%08llX %-28s %8u %s\n", (unsigned long long)rec.Offset(), Name(rec.Type()).c_str(), rec.Size(),
                        f.c_str());
        } else {
            // A fatal skip with neither type nor size has no record to name, so a dash stands in
            // the name column.
            bool partial = skip.fatal && skip.size == 0 && skip.type == 0;
            std::printf("%08llX %-28s %8u SKIPPED%s: %s\n", (unsigned long long)skip.offset,
                        partial ? "-" : Name(skip.type).c_str(), skip.size, skip.fatal ? " (end of walk)" : "",
                        skip.reason.c_str());
        }
    }
    if (reader.Truncated())
        std::printf("note: the header claims %u bytes, the file has %zu\n", reader.Header().header.nBytes, data.size());
    // When the walk did not reach the end-of-file record, the reason it stopped is added to the
    // totals.
    std::printf("%llu records, %llu skipped%s%s\n", (unsigned long long)records, (unsigned long long)reader.SkipCount(),
                reader.ReachedEof() ? "" : "; ended: ", reader.ReachedEof() ? "" : reader.EndReason().c_str());
    // Success depends on the header alone: a metafile with skipped or unreadable records still
    // gives 0, since listing those is the tool's job.
    return reader.HasHeader() ? 0 : 1;
}
