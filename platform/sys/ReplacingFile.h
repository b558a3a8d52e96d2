// TReplacingFile: a temporary file beside a target that replaces the target
// only once complete, so that a failed or interrupted save leaves the target
// as it was. The target's permission bits are kept (new files get 0666 less
// the umask).
#pragma once

#include <string>

namespace qel {

class TReplacingFile {
public:
    // Creates the temporary file in the target's folder; raises EStreamError
    // when it cannot.
    explicit TReplacingFile(const std::string& target);
    // Removes the temporary file unless Commit succeeded.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    const std::string& TempPath() const { return fTemp; }
    const std::string& Target() const { return fTarget; }
    // Gives the temporary file the target's mode and renames it over the
    // target; raises EStreamError when it cannot (the temporary is removed).
    void Commit();

    // Told the temporary file's path once created, and null once it is
    // renamed or removed: a process can remove it from a signal handler.
    // The hook runs on the saving thread; null by default.
    using TTempHook = void (*)(const char* tempPath);
    static void SetTempHook(TTempHook hook);

private:
    void Discard();

    std::string fTarget;
    std::string fTemp;
    bool fDone = false;
};

}  // namespace qel
