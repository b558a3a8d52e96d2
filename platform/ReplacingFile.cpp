/*
 * Lets a file be written under a temporary name beside its target and then renamed over it, so the
 * target keeps its old content until Commit. Destruction without a Commit removes the temporary
 * file. The hook hears the temporary path on creation and null once that name is gone.
 */
#include "platform/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/SysUtils.h"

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
    if (size_t slash = target.rfind('/'); slash != std::string::npos)
        dir = slash == 0 ? "/" : target.substr(0, slash);
    // Same directory as the target, because rename cannot cross file systems.
    fTemp = dir + "/.pdf-save-XXXXXX";
    int fd = mkstemp(fTemp.data());
    if (fd < 0) throw EStreamError("cannot create a file in " + dir);
    close(fd);
    Tell(fTemp.c_str());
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
        // umask can only be read by setting it, hence the second call; a mask of 022 gives mode
        // 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    chmod(fTemp.c_str(), mode);
    if (std::rename(fTemp.c_str(), fTarget.c_str()) != 0) {
        Discard();
        throw EStreamError("cannot replace " + fTarget);
    }
    fDone = true;
    Tell(nullptr);
}

}  // namespace qel
