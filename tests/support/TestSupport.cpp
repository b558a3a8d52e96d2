/*
 * Gives the tests their surroundings: output captured in memory, shell commands, scratch folders,
 * a temporary time zone and PDFs made comparable between runs. Rendering a page joins several of
 * these, as the command is built from quoted paths, run through the shell, and its image file read
 * back and parsed. Objects that change the file system or the environment undo this in their
 * destructors. Failures mostly show as an empty or default result, which the calling test has to
 * check.
 */
#include "tests/support/TestSupport.h"

#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pdf/QelPdf.h"
#include "platform/crypto/Md5.h"
#include "platform/emf/EmfWriter.h"
#include "platform/emf/TMetafile.h"

namespace qeltest {

std::string Written(const std::function<void(qel::TPdfWrite&)>& fn) { return Written(nullptr, fn); }

std::string Written(qel::TPdfDocument* doc, const std::function<void(qel::TPdfWrite&)>& fn) {
    qel::TMemoryStream ms;
    qel::TPdfWrite w(doc, &ms);
    fn(w);
    w.Save();
    return ms.Data();
}

std::string ToHex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string h;
    for (char c : bytes) {
        // The cast matters where char is signed: a byte such as 0x9C would otherwise shift to a
        // negative index. As unsigned it gives 9 and 12, hence "9c".
        h.push_back(kDigits[uint8_t(c) >> 4]);
        h.push_back(kDigits[uint8_t(c) & 15]);
    }
    return h;
}

// A pair with no hexadecimal digit in it makes stoi throw.
std::string FromHex(std::string_view hex) {
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s.push_back(char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return s;
}

std::string ContentAppended(qel::TPdfDocument& doc, const std::function<void(qel::TPdfCanvas&)>& fn) {
    qel::TPdfWrite& w = doc.Canvas()->Contents()->Writer();
    // The earlier content is copied so that its length marks where the new part begins. This
    // relies on fn only appending to this same writer.
    std::string before = w.ToPDFString();
    fn(*doc.Canvas());
    return w.ToPDFString().substr(before.size());
}

TCommandResult RunCommand(const std::string& commandLine) {
    TCommandResult r;
    // The redirection binds to the last command of the line, so in a pipeline or list the error
    // output of the earlier commands is not captured.
    std::string cmd = commandLine + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.Output.append(buf.data(), n);
    int status = pclose(p);
    // A shell ended by a signal has no exit status and reports -1, the same value as when popen
    // fails.
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A single quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
// added and the string reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

bool HaveProgram(const std::string& name) {
    return RunCommand("command -v " + Quote(name) + " >/dev/null").ExitCode == 0;
}

TTempDir::TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qeltest-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and they must
    // end the name.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    fPath = tmpl;
}

// The environment belongs to the whole process, so other threads see the change too. The old value
// is copied because setenv may invalidate the pointer from getenv.
TTimeZone::TTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) {
        fHad = true;
        fOld = old;
    }
    setenv("TZ", tz, 1);
    tzset();
}

TTimeZone::~TTimeZone() {
    // A variable that was unset is removed again, since an empty TZ is not the same as none.
    if (fHad)
        setenv("TZ", fOld.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // The directory iterator gives no particular order, so sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TTempDir::~TTempDir() {
    std::error_code ec;
    // A test may have taken away its rights to the folder, which would stop the removal. The error
    // codes keep this destructor from throwing.
    std::filesystem::permissions(fPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(fPath, ec);
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string WithoutSubsetTags(std::string pdf) {
    // A slash and six letters come before the plus, so 7 is the first index where it can stand and
    // tag - 1 stays within the string.
    for (size_t plus = pdf.find('+', 7); plus != std::string::npos; plus = pdf.find('+', plus + 1)) {
        const size_t tag = plus - 6;
        if (pdf[tag - 1] != '/') continue;
        bool letters = true;
        for (size_t i = tag; i < plus; ++i) letters = letters && pdf[i] >= 'A' && pdf[i] <= 'Z';
        if (letters) pdf.replace(tag, 6, "AAAAAA");
    }
    return pdf;
}

std::string WithoutVolatileParts(std::string pdf) {
    for (size_t at = pdf.find("(D:"); at != std::string::npos; at = pdf.find("(D:", at + 1))
        for (size_t i = at + 3; i < pdf.size() && pdf[i] != ')'; ++i) pdf[i] = '0';
    for (size_t at = pdf.find("/ID"); at != std::string::npos; at = pdf.find("/ID", at + 1)) {
        size_t i = at + 3;
        while (i < pdf.size() && (pdf[i] == ' ' || pdf[i] == '[')) ++i;
        // At most two hexadecimal strings are blanked, digit by digit. Another key that merely
        // starts with /ID is left alone unless such a string follows it directly.
        for (int strings = 0; strings < 2 && i < pdf.size() && pdf[i] == '<'; ++strings) {
            for (++i; i < pdf.size() && pdf[i] != '>'; ++i) pdf[i] = '0';
            ++i;
            while (i < pdf.size() && pdf[i] == ' ') ++i;
        }
    }
    for (const std::string_view tag : {"<xmp:CreateDate>", "<xmp:ModifyDate>", "<xmp:MetadataDate>"})
        for (size_t at = pdf.find(tag); at != std::string::npos; at = pdf.find(tag, at + 1))
            for (size_t i = at + tag.size(); i < pdf.size() && pdf[i] != '<'; ++i) pdf[i] = '0';
    return WithoutSubsetTags(std::move(pdf));
}

std::string Md5Hex(std::string_view bytes) {
    // The digest is used within this one expression, so it is still alive while ToHex reads it.
    return ToHex(std::string_view(reinterpret_cast<const char*>(qel::Md5(bytes).data()), 16));
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string SaveToString(qel::TPdfDocument& doc) {
    qel::TMemoryStream ms;
    doc.SaveToStream(ms);
    return ms.Data();
}

TRaster RenderPdfPage(const TTempDir& dir, const std::string& pdf, int page, int dpi, bool grey) {
    // With -singlefile the program adds only the extension to this stem. Rendering the same page
    // number again into dir in the same mode overwrites the earlier image.
    const std::string stem = dir.File("page" + std::to_string(page));
    TCommandResult r =
        RunCommand("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                   std::to_string(page) + (grey ? " -gray" : "") + " -singlefile " + Quote(pdf) + " " + Quote(stem));
    TRaster raster;
    if (r.ExitCode != 0) return raster;
    const std::string pnm = ReadFile(stem + (grey ? ".pgm" : ".ppm"));
    std::istringstream in(pnm);
    std::string magic;
    int max = 0;
    in >> magic >> raster.Width >> raster.Height >> max;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like whitespace.
    in.get();
    // A fresh raster is returned because Width and Height may already be filled in; Channels stays
    // 0 to signal the failure.
    if (!in || max != 255 || magic != (grey ? "P5" : "P6")) return TRaster{};
    raster.Channels = grey ? 1 : 3;
    raster.Pixels = pnm.substr(size_t(in.tellg()));
    return raster;
}

bool SaveReplayedPage(qel::TEmfWriter& w, const std::string& pdf) {
    qel::TMetafile mf;
    mf.SetBytes(w.Finish());
    qel::TPdfDocument doc;
    doc.AddPage();
    doc.Canvas()->RenderMetaFile(mf);
    return doc.SaveToFile(pdf);
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    // Moving on by one finds overlaps, so "aa" occurs twice in "aaa".
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

}  // namespace qeltest
