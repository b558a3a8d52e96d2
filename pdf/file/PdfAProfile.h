// TPdfAProfile: what an archival (PDF/A) level requires of a file and what it
// forbids. Every place that behaves differently for an archival file asks its
// profile the one question it needs; a new level is one row of the table in
// PdfAProfile.cpp.
#pragma once

#include "pdf/file/PdfFormats.h"

namespace qel {

class TPdfAProfile {
public:
    // One level's answers, in the order of the questions below.
    struct Facts {
        TPdfALevel Level;
        bool Archival;
        const char* OutputIntent;
        const char* XmpPart;
        const char* XmpConformance;
        TPdfFileFormat MinimumFormat;
        bool EmbedFonts;
        bool DescribeGlyphs;
        bool EveryGlyph;
        bool NoEncryption;
        bool NoTransparency;
        bool Tagged;
    };
    constexpr explicit TPdfAProfile(const Facts& facts) : f(facts) {}
    static const TPdfAProfile& Of(TPdfALevel level);

    TPdfALevel Level() const { return f.Level; }
    // The catalog carries an output intent and an XMP metadata stream, and
    // the trailer a file identifier.
    bool WritesArchivalParts() const { return f.Archival; }
    // Subtype of the output intent; null when none is written.
    const char* OutputIntentSubtype() const { return f.OutputIntent; }
    // The identification schema's part and conformance values.
    const char* XmpPart() const { return f.XmpPart; }
    const char* XmpConformance() const { return f.XmpConformance; }
    // The header names at least this version.
    TPdfFileFormat MinimumFileFormat() const { return f.MinimumFormat; }

    bool FontsMustBeEmbedded() const { return f.EmbedFonts; }
    // An embedded composite font lists the CIDs it holds (a CIDSet stream),
    // names its CID to glyph map and lists every glyph width.
    bool FontsDescribeEveryGlyph() const { return f.DescribeGlyphs; }
    // A character its font lacks must come from a fall-back font.
    bool RequiresEveryGlyph() const { return f.EveryGlyph; }
    bool ForbidsEncryption() const { return f.NoEncryption; }
    bool ForbidsTransparency() const { return f.NoTransparency; }
    // Conformance level A: a tagged, structured file.
    bool RequiresTaggedStructure() const { return f.Tagged; }

private:
    Facts f;
};

}  // namespace qel
