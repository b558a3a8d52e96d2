// Comment records that ask the PDF output for outlines, bookmarks, links
// and JPEG files embedded unchanged.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pdf/document/PdfDocument.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/gdi/PdfEnum.h"
#include "pdf/xobjects/PdfImage.h"
#include "platform/compress/Crc32c.h"
#include "platform/emf/EmfReader.h"
#include "platform/sys/Streams.h"
#include "platform/text/CodePages.h"

namespace qel {
namespace {

enum TPdfGDIComment : uint8_t { pgcOutline = 0, pgcBookmark = 1, pgcLink = 2, pgcLinkNoBorder = 3, pgcJpegDirect = 4 };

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

// The most a comment's JPEG file may hold.
constexpr int64_t kMaxJpegFileSize = int64_t(256) << 20;

// Reads the named file into data. Only a regular file is read (no device,
// pipe or directory), and at most kMaxJpegFileSize bytes of it; anything
// else raises EStreamError. noFollow refuses a symbolic link as the last part.
void ReadJpegFile(const std::string& fileName, TMemoryStream& data, bool noFollow) {
    if (fileName.empty() || fileName.find('\0') != std::string::npos) throw EStreamError("Invalid JPEG file name");
    // Non-blocking, so that opening a pipe never waits for a writer.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) throw EStreamError("Cannot open " + fileName);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw EStreamError(fileName + " is not a regular file");
    if (st.st_size > kMaxJpegFileSize) throw EStreamError(fileName + " is too large for a JPEG image");
    std::string& bytes = data.Data();
    bytes.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EStreamError("Cannot read " + fileName);
        if (n == 0) break;  // the file shrank meanwhile
        done += size_t(n);
    }
    bytes.resize(done);
    data.SetPosition(0);
}

// The real path of a file a comment names, when the access allows it:
// faFolder takes relative names from folder and accepts only a file whose
// real path (links resolved) lies inside the folder's, and no ".." part.
// Raises EStreamError otherwise.
std::string CommentFilePath(const std::string& fileName, TPdfMetaFileFileAccess access, const std::string& folder) {
    if (access == TPdfMetaFileFileAccess::faAny) return fileName;
    if (access == TPdfMetaFileFileAccess::faNone || folder.empty()) throw EStreamError("Picture files are not read");
    if (fileName.empty() || fileName.find('\0') != std::string::npos) throw EStreamError("Invalid JPEG file name");
    for (size_t start = 0; start <= fileName.size();) {
        size_t end = fileName.find_first_of("/\\", start);
        if (end == std::string::npos) end = fileName.size();
        if (fileName.compare(start, end - start, "..") == 0)
            throw EStreamError(fileName + " leaves the picture folder");
        start = end + 1;
    }
    auto real = [](const std::string& path) {
        std::unique_ptr<char, void (*)(void*)> r(::realpath(path.c_str(), nullptr), std::free);
        if (!r) throw EStreamError("Cannot open " + path);
        return std::string(r.get());
    };
    std::string root = real(folder);
    std::string file = real(fileName.front() == '/' ? fileName : folder + "/" + fileName);
    if (root.back() != '/') root += '/';
    if (file.size() <= root.size() || file.compare(0, root.size(), root) != 0)
        throw EStreamError(fileName + " lies outside the picture folder");
    return file;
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
            doc->CreateOutline(title, uint8_t(p[0]), fMap->IntToPageY(Current().CurPos.y));
            break;
        }
        case pgcBookmark: doc->CreateBookMark(fMap->IntToPageY(Current().CurPos.y), std::string(p)); break;
        case pgcLink:
        case pgcLinkNoBorder: {
            if (p.size() <= 16) return;
            TPdfIntRect r{Int32At(p.data()), Int32At(p.data() + 4), Int32At(p.data() + 8), Int32At(p.data() + 12)};
            TPdfRect rect = fMap->IntRectToPage(r, true);
            doc->CreateLink(rect, std::string(p.substr(16)), TPdfAnnotationBorder::abSolid, kind == pgcLink ? 1 : 0);
            break;
        }
        case pgcJpegDirect: {
            if (p.size() <= 16) return;
            const TPdfMetaFileFileAccess access = fCanvas->MetaFileFileAccess();
            const std::string fileName = CommentFilePath(std::string(p.substr(16)), access, fCanvas->MetaFileFolder());
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08X", unsigned(Crc32c(0, fileName)));
            const std::string name = std::string("QelImgJpg") + crc;
            if (!doc->GetXObject(name)) {
                TMemoryStream data;
                ReadJpegFile(fileName, data, access != TPdfMetaFileFileAccess::faAny);
                std::unique_ptr<TPdfImage> image(TPdfImage::CreateJpegDirect(doc, data, true));
                doc->RegisterXObject(image.get(), name);
                image.release();  // the registry owns it now
            }
            TPdfIntRect r{Int32At(p.data()), Int32At(p.data() + 4), Int32At(p.data() + 8), Int32At(p.data() + 12)};
            TPdfRect rect = fMap->IntRectToPage(r, true);
            fCanvas->DrawXObject(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top, name);
            break;
        }
    }
}

}  // namespace qel
