/*
 * Creates an empty, uniquely named file and closes it again; the caller fills it by its path.
 * Commit then renames it over the target, or the destructor removes it. One process-wide hook is
 * told of each name tried and of its end, so it follows a single save at a time.
 */
#include "platform/sys/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/sys/SysUtils.h"

namespace qel {

namespace {

std::atomic<TReplacingFile::TTempHook> gTempHook{nullptr};

void Tell(const char* path) {
    if (TReplacingFile::TTempHook hook = gTempHook.load()) hook(path);
}

}  // namespace

void TReplacingFile::SetTempHook(TTempHook hook) { gTempHook.store(hook); }

TReplacingFile::TReplacingFile(const std::string& target) : fTarget(target) {
    std::string dir = ".";
    // The same folder means the same file system, which rename needs: "a.pdf" gives ".", "/a.pdf"
    // gives "/".
    if (size_t slash = target.rfind('/'); slash != std::string::npos) dir = slash == 0 ? "/" : target.substr(0, slash);
    // The hook learns the name before the file exists, so that a signal
    // handler never misses it.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fTemp = dir + "/.pdf-save-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                std::to_string(random());
        Tell(fTemp.c_str());
        // O_EXCL refuses a name already in use, and 0600 keeps the content private to the owner
        // until Commit sets the final mode.
        int fd = open(fTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return;
        }
        // Saved first, as the hook may change errno. Only a name clash is worth another attempt.
        const int error = errno;
        Tell(nullptr);
        if (error != EEXIST) throw EStreamError("cannot open \"" + target + "\" for writing: " + std::strerror(error));
    }
    throw EStreamError("cannot open \"" + target + "\" for writing: no free temporary name");
}

TReplacingFile::~TReplacingFile() {
    if (!fDone) Discard();
}

void TReplacingFile::Discard() {
    fDone = true;
    std::remove(fTemp.c_str());
    Tell(nullptr);
}

void TReplacingFile::Commit() {
    struct stat st {};
    mode_t mode;
    if (stat(fTarget.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once; 022 gives a new file
        // 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Done before the rename, so the target does not appear under its name with the temporary
    // mode.
    chmod(fTemp.c_str(), mode);
    if (std::rename(fTemp.c_str(), fTarget.c_str()) != 0) {
        const int error = errno;
        Discard();
        throw EStreamError(std::string("cannot move the written file into place: ") + std::strerror(error));
    }
    fDone = true;
    Tell(nullptr);
}

}  // namespace qel
