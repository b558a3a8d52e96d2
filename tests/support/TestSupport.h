// Helpers shared by the test suites.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {
class TEmfWriter;
class TPdfWrite;
class TPdfDocument;
class TPdfCanvas;
}  // namespace qel

namespace qeltest {

// Bytes as lower-case hexadecimal, and back (pairs of digits; a trailing
// odd digit is ignored).
std::string ToHex(std::string_view bytes);
std::string FromHex(std::string_view hex);

// The bytes a writer produces when fn writes to it (no document).
std::string Written(const std::function<void(qel::TPdfWrite&)>& fn);
// The same with a document behind the writer.
std::string Written(qel::TPdfDocument* doc, const std::function<void(qel::TPdfWrite&)>& fn);

// What fn appends to the content stream of the document's current page.
std::string ContentAppended(qel::TPdfDocument& doc, const std::function<void(qel::TPdfCanvas&)>& fn);

struct TCommandResult {
    int ExitCode = -1;
    std::string Output;  // standard output and error together
};
// Runs a shell command line; the arguments must be quoted by the caller.
TCommandResult RunCommand(const std::string& commandLine);
// Single-quotes s for the shell.
std::string Quote(const std::string& s);
bool HaveProgram(const std::string& name);

// A fresh directory removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    const std::string& Path() const { return fPath; }
    std::string File(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

// The names in a folder (not "." and ".."), sorted; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// The process's time zone set to tz (a TZ value such as "Asia/Shanghai")
// for the object's life.
class TTimeZone {
public:
    explicit TTimeZone(const char* tz);
    ~TTimeZone();
    TTimeZone(const TTimeZone&) = delete;
    TTimeZone& operator=(const TTimeZone&) = delete;

private:
    bool fHad = false;
    std::string fOld;
};

std::string ReadFile(const std::string& path);
// A PDF's subset tags ("/KHCIIJ+Name") all read AAAAAA.
std::string WithoutSubsetTags(std::string pdf);
// A PDF with what changes from run to run set aside: each character of a
// date (between the parentheses of a date string and inside the XMP date
// elements) and between the brackets of an ID string made '0' (lengths and
// so offsets kept), and the subset tags as above.
std::string WithoutVolatileParts(std::string pdf);
// The MD5 digest of bytes in hexadecimal.
std::string Md5Hex(std::string_view bytes);
void WriteFile(const std::string& path, const std::string& data);
bool FileExists(const std::string& path);

// Page page of pdf rendered by pdftoppm at dpi pixels per inch, in grey
// levels or RGB, read from its PNM file (made in dir).
struct TRaster {
    int Width = 0;
    int Height = 0;
    int Channels = 0;    // 1 grey, 3 RGB; 0 when the page could not be read
    std::string Pixels;  // rows from the top, Channels bytes a pixel
};
TRaster RenderPdfPage(const TTempDir& dir, const std::string& pdf, int page, int dpi, bool grey);

// The metafile w has recorded, replayed on the one page of a new document
// saved to pdf; false when the save failed.
bool SaveReplayedPage(qel::TEmfWriter& w, const std::string& pdf);

// How often what occurs in s (overlapping occurrences counted).
size_t Count(const std::string& s, const std::string& what);

// The document saved to memory.
std::string SaveToString(qel::TPdfDocument& doc);

}  // namespace qeltest
