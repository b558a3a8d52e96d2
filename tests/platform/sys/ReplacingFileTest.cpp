// The temporary file that replaces a target only once complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/sys/ReplacingFile.h"
#include "platform/sys/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

struct THookCall {
    std::string Path;  // empty for null
    bool Existed = false;
};
// The hook is a plain function pointer that cannot carry state, so its calls are recorded in a
// global.
std::vector<THookCall> gCalls;

// Existence is checked during the call, which is what lets a test tell whether the hook ran before
// the file was created.
void RecordHook(const char* path) { gCalls.push_back({path ? path : "", path && access(path, F_OK) == 0}); }

class ReplacingFile : public testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        qel::TReplacingFile::SetTempHook(&RecordHook);
    }
    // The hook is shared by the whole process, so it is removed to keep it out of other tests.
    void TearDown() override { qel::TReplacingFile::SetTempHook(nullptr); }
    qeltest::TTempDir dir;
};

TEST_F(ReplacingFile, HookKnowsTheNameBeforeTheFileExistsAndUntilItIsGone) {
    const std::string target = dir.File("t.pdf");
    // The run without a commit comes first: the target must not exist after it, which could not be
    // checked once a commit had created it.
    for (bool commit : {false, true}) {
        gCalls.clear();
        std::string temp;
        {
            qel::TReplacingFile file(target);
            temp = file.TempPath();
            // rfind with position 0 tests for a prefix: the temporary lies in the target's own
            // folder.
            EXPECT_EQ(temp.rfind(dir.Path() + "/.pdf-save-", 0), 0u) << temp;
            EXPECT_TRUE(qeltest::FileExists(temp));
            qeltest::WriteFile(temp, "new");
            if (commit) file.Commit();
        }
        EXPECT_FALSE(qeltest::FileExists(temp));
        ASSERT_EQ(gCalls.size(), 2u);
        EXPECT_EQ(gCalls[0].Path, temp);
        EXPECT_FALSE(gCalls[0].Existed);
        EXPECT_EQ(gCalls[1].Path, "");
        EXPECT_EQ(qeltest::FileExists(target), commit);
    }
    EXPECT_EQ(qeltest::ReadFile(target), "new");
}

TEST_F(ReplacingFile, CommitKeepsTheTargetsModeAndFailuresRaise) {
    const std::string target = dir.File("m.pdf");
    qeltest::WriteFile(target, "old");
    // An unusual mode, so that a match cannot come from default permissions.
    ASSERT_EQ(chmod(target.c_str(), 0604), 0);
    {
        qel::TReplacingFile file(target);
        qeltest::WriteFile(file.TempPath(), "new");
        file.Commit();
    }
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(qeltest::ReadFile(target), "new");
    EXPECT_THROW(qel::TReplacingFile(dir.File("no/such/folder/x.pdf")), qel::EStreamError);
    // A target that is a non-empty folder cannot be replaced: the temporary goes.
    ASSERT_EQ(mkdir(dir.File("full").c_str(), 0755), 0);
    qeltest::WriteFile(dir.File("full/inside"), "x");
    {
        qel::TReplacingFile file(dir.File("full"));
        const std::string temp = file.TempPath();
        EXPECT_THROW(file.Commit(), qel::EStreamError);
        // Checked while the object is still alive, so the failed Commit itself must have removed
        // the temporary, not the destructor.
        EXPECT_FALSE(qeltest::FileExists(temp));
    }
    EXPECT_EQ(gCalls.back().Path, "");
}

}  // namespace
