// The generation routine shared by the window and the command line: lays a
// title (centred) and a body (first lines indented by two CJK characters)
// out on A4 pages with 2 cm margins and saves the PDF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qel {

// glParts (the default): the body left-aligned, every input line a
// paragraph followed by an empty line. glBook: the body justified with
// hanging and compressed punctuation, lines 1.7 em apart, only blank input
// lines between paragraphs, page numbers.
enum class TGeneratorLayout { glParts, glBook };

// "parts" or "book".
const char* GeneratorLayoutName(TGeneratorLayout layout);
// False for a name that is neither.
bool ParseGeneratorLayout(std::string_view name, TGeneratorLayout& layout);

// The font sizes the generator takes, in points.
constexpr double kMinFontSize = 1, kMaxFontSize = 500;
bool ValidFontSize(double points);

// A font as the window's controls hold it.
struct TGeneratorFont {
    std::u16string Name;
    double Size = 14;       // points, fractional sizes included
    int32_t Color = 0;      // 0x00BBGGRR
    uint8_t Style = 0;      // bold 1, italic 2, underline 4, strike-out 8
    uint8_t CharSet = 134;  // GB2312
};

struct TGenerateRequest {
    std::u16string Title;
    TGeneratorFont TitleFont{u"黑体"};
    std::u16string Body;  // lines separated by CR LF, LF or CR
    TGeneratorFont BodyFont{u"宋体"};
    std::string FileName;  // used as given: see EnsureFileExtension
    bool EmbedFonts = true;
    // Threads of the save (TPdfDocument::SetThreadCount): 0 the machine's
    // cores, 1 everything on the calling thread. The bytes do not depend on it.
    int Threads = 0;
    TGeneratorLayout Layout = TGeneratorLayout::glParts;
    // The page number in the bottom margin of every page; the book layout
    // has them whatever this says.
    bool PageNumbers = false;
    // A quarter em between CJK and Latin runs.
    bool CjkLatinSpace = false;
    // Characters of the title or body that no installed font can draw
    // end the generation without a file unless this is set; the result
    // names them either way.
    bool AllowMissingGlyphs = false;
    // When set, the body is read from it instead of Body, a piece at a time
    // while the pages are written, each piece ending at a line feed except
    // the last: the body is never whole in memory. It returns false at the
    // end; an exception from it ends the generation without a file.
    std::function<bool(std::u16string& piece)> BodyReader;
};

struct TGenerateResult {
    bool Saved = false;
    int Pages = 0;
    std::string Error;  // why the file was not written
    // The characters of the title and body that no installed font has,
    // sorted, and a sentence naming them and the font packages that have
    // them (empty when there are none).
    std::u32string MissingCharacters;
    std::string MissingMessage;
};

// A font size outside kMinFontSize to kMaxFontSize (or not a number) ends
// the generation without a file.
TGenerateResult GenerateTextPdf(const TGenerateRequest& request);

// The hidden demonstration: numbered text in growing sizes with boxes, a
// KaiTi line, and the pictures "img100.bmp" and "img100.jpg" of the current
// folder; written to fileName.
TGenerateResult GenerateDemonstrationPdf(const std::string& fileName);

// fileName unchanged when its lower-cased form contains the lower-cased
// extension anywhere (ASCII letters only), else with extension appended.
std::string EnsureFileExtension(const std::string& fileName, const std::string& extension);

}  // namespace qel
