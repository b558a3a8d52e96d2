// Whole encrypted files read back by independent readers (qpdf, poppler).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdf/QelPdf.h"
#include "pdf/file/PdfEncryptionRC4MD5.h"
#include "platform/text/CodePages.h"
#include "tests/support/TestSupport.h"

using namespace qel;
using qeltest::Quote;
using qeltest::RunCommand;

namespace {

using EL = TPdfEncryptionLevel;
using EP = TPdfEncryptionPermission;

const char kTitleUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE9\xA2\x98 Title";  // 中文标题 Title

// These three readers are required by both tests. mutool is an extra, looked up inside
// ReadersOpenAndDecrypt, and its checks are left out when it is absent.
bool HaveReaders() {
    return qeltest::HaveProgram("qpdf") && qeltest::HaveProgram("pdftotext") && qeltest::HaveProgram("pdfinfo");
}

std::string LowerHex(const std::vector<uint8_t>& v) {
    static const char kDigits[] = "0123456789abcdef";
    std::string h;
    for (uint8_t b : v) {
        h.push_back(kDigits[b >> 4]);
        h.push_back(kDigits[b & 15]);
    }
    return h;
}

// What remains of a document once WriteDocument has destroyed it: the file for the readers, its
// raw bytes for text searches, and the handler's key in the lower-case form that is compared with
// qpdf's output.
struct TWritten {
    std::string Path;
    std::string Pdf;
    std::string Key;  // lower-case hex
};

// A one-page document with a Chinese title and "Hello" on the page.
TWritten WriteDocument(const qeltest::TTempDir& dir, const std::string& name, EL level, const std::u16string& user,
                       const std::u16string& owner, TPdfEncryptionPermissions permissions, bool pdf15 = false) {
    // release() gives up the unique_ptr's hold, because the constructor takes a raw pointer. From
    // here on the handler is reached through doc.Encryption().
    TPdfDocument doc(false, 0, false, TPdfEncryption::New(level, user, owner, permissions).release());
    if (pdf15) doc.SetGeneratePDF15File(true);
    doc.Info()->SetTitle(Utf8ToUtf16(kTitleUtf8));
    doc.AddPage();
    doc.Canvas()->SetFont("Arial", 12, 0);
    doc.Canvas()->TextOut(72, 700, "Hello");
    TWritten w;
    w.Path = dir.File(name + ".pdf");
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value and so does not
    // compile in a function that returns TWritten.
    EXPECT_TRUE(doc.SaveToFile(w.Path));
    w.Pdf = qeltest::ReadFile(w.Path);
    w.Key = LowerHex(doc.Encryption()->InternalKey());
    return w;
}

// The option brings its own leading space, so callers can append it directly. An empty password
// gives no option at all, which tests that the file opens without one.
std::string PasswordOption(const std::string& password) {
    return password.empty() ? "" : " --password=" + Quote(password);
}

TEST(EncryptionFile, ReadersOpenAndDecrypt) {
    if (!HaveReaders()) GTEST_SKIP() << "qpdf or poppler-utils is not installed";
    // User and Owner are UTF-8, as they go on the command lines, and are converted to UTF-16 for
    // the handler. R and P are text because they are matched against what qpdf prints.
    struct TCase {
        std::string Name;
        EL Level;
        std::string User, Owner;
        TPdfEncryptionPermissions Permissions;
        bool Pdf15;
        std::string R, P;
    };
    // P follows from the permissions: the 40-bit level starts at -64, so printing (4) and copying
    // (16) give -64 + 20 = -44. The other levels start at -3904, so printing alone gives -3900,
    // and all permissions give -4 at either kind of level.
    const TCase cases[] = {
        {"rc4_40", EL::elRC4_40, "user", "owner", PermissionBit(EP::epPrinting) | PermissionBit(EP::epContentCopy),
         false, "2", "-44"},
        {"rc4_128", EL::elRC4_128, "user", "owner", PermissionBit(EP::epPrinting), false, "3", "-3900"},
        {"no_user_password", EL::elRC4_128, "", "owner", kPdfAllPermissions, false, "3", "-4"},
        {"pdf15_40", EL::elRC4_40, "user", "owner", 0, true, "2", "-64"},
        {"pdf15_128", EL::elRC4_128, "user", "owner", 0, true, "3", "-3904"},
        {"aes256", EL::elAES_256, "user", "owner", PermissionBit(EP::epPrinting), false, "6", "-3900"},
        {"aes256_cjk", EL::elAES_256, "\xE5\xAF\x86\xE7\xA0\x81", "\xE6\x89\x80\xE6\x9C\x89\xE8\x80\x85",
         kPdfAllPermissions, false, "6", "-4"},  // 密码, 所有者
        {"aes256_no_user_password", EL::elAES_256, "", "\xE6\x89\x80\xE6\x9C\x89\xE8\x80\x85", 0, false, "6", "-3904"},
        {"pdf15_aes256", EL::elAES_256, "\xE5\xAF\x86\xE7\xA0\x81", "owner", 0, true, "6", "-3904"},
    };
    qeltest::TTempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TWritten w =
            WriteDocument(dir, c.Name, c.Level, Utf8ToUtf16(c.User), Utf8ToUtf16(c.Owner), c.Permissions, c.Pdf15);
        // The leading space lets the quoted path be appended straight after an option.
        const std::string file = " " + Quote(w.Path);

        auto check = RunCommand("qpdf --check" + PasswordOption(c.User) + file);
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        EXPECT_NE(check.Output.find("No syntax or stream encoding errors found"), std::string::npos) << check.Output;

        // The reader's key from the user password is the handler's key.
        auto user = RunCommand("qpdf --show-encryption --show-encryption-key" + PasswordOption(c.User) + file);
        // The line break after P is part of the match; without it an expected -4 would also be
        // found in -44.
        EXPECT_NE(user.Output.find("R = " + c.R + "\nP = " + c.P + "\n"), std::string::npos) << user.Output;
        EXPECT_NE(user.Output.find("Encryption key = " + w.Key + "\n"), std::string::npos) << user.Output;
        // This holds for an empty user password too: no option is passed then, and qpdf still
        // reports a match with the user password.
        EXPECT_NE(user.Output.find("Supplied password is user password"), std::string::npos) << user.Output;
        auto owner = RunCommand("qpdf --show-encryption --password=" + Quote(c.Owner) + file);
        EXPECT_NE(owner.Output.find("Supplied password is owner password"), std::string::npos) << owner.Output;

        // An empty user password opens the file without any password.
        const std::string userOption = c.User.empty() ? "" : " -upw " + Quote(c.User);
        // Both passwords must give the same text and title. For a file without a user password the
        // first round passes no option, so it proves that the file opens freely.
        for (const std::string& opt : {userOption, " -opw " + Quote(c.Owner)}) {
            auto text = RunCommand("pdftotext" + opt + file + " -");
            EXPECT_EQ(text.ExitCode, 0) << opt << text.Output;
            EXPECT_NE(text.Output.find("Hello"), std::string::npos) << opt << text.Output;
            auto info = RunCommand("pdfinfo" + opt + file);
            // The match runs to the end of the line, so a title with stray characters after it
            // fails as well as one that was decrypted wrongly.
            EXPECT_NE(info.Output.find(std::string("Title:           ") + kTitleUtf8 + "\n"), std::string::npos)
                << opt << info.Output;
            EXPECT_NE(info.Output.find("Encrypted:       yes"), std::string::npos) << info.Output;
        }

        // A decrypted copy is a sound file with the same text.
        const std::string plain = dir.File(c.Name + "-plain.pdf");
        auto decrypt = RunCommand("qpdf --decrypt --password=" + Quote(c.Owner) + file + " " + Quote(plain));
        EXPECT_EQ(decrypt.ExitCode, 0) << decrypt.Output;
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(plain)).ExitCode, 0);
        EXPECT_NE(RunCommand("pdftotext " + Quote(plain) + " -").Output.find("Hello"), std::string::npos);

        // Wrong passwords, also as many "?" as the password has characters
        // and the user password for the owner's rights, are refused.
        const bool mutool = qeltest::HaveProgram("mutool");
        std::vector<std::string> wrong = {"wrong", std::string(Utf8ToUtf16(c.Owner).size(), '?')};
        if (!c.User.empty()) wrong.push_back(std::string(Utf8ToUtf16(c.User).size(), '?'));
        for (const std::string& pw : wrong) {
            SCOPED_TRACE(pw);
            auto q = RunCommand("qpdf --show-encryption --password=" + Quote(pw) + file);
            // Checked before the continue below, because a wrong password must not give owner's
            // rights even where the file opens without one.
            EXPECT_EQ(q.Output.find("Supplied password is owner password"), std::string::npos) << q.Output;
            if (c.User.empty()) continue;  // the file opens without a password
            EXPECT_NE(RunCommand("qpdf --check --password=" + Quote(pw) + file).ExitCode, 0);
            EXPECT_NE(RunCommand("pdftotext -upw " + Quote(pw) + file + " -").ExitCode, 0);
            if (mutool) {
                auto m = RunCommand("mutool draw -p " + Quote(pw) + " -F txt -o -" + file);
                EXPECT_NE(m.Output.find("cannot authenticate password"), std::string::npos) << m.Output;
            }
        }
        // With a user password set, opening without any password must fail, and the user password
        // must not count as the owner's.
        if (!c.User.empty()) {
            EXPECT_NE(RunCommand("pdftotext" + file + " -").ExitCode, 0);
            auto q = RunCommand("qpdf --show-encryption --password=" + Quote(c.User) + file);
            EXPECT_EQ(q.Output.find("Supplied password is owner password"), std::string::npos) << q.Output;
        }
        if (mutool) {
            for (const std::string& pw : {c.User, c.Owner}) {
                auto m = RunCommand("mutool draw -p " + Quote(pw) + " -F txt -o -" + file);
                EXPECT_NE(m.Output.find("Hello"), std::string::npos) << pw << m.Output;
            }
        }

        const bool aes = c.Level == EL::elAES_256;
        // Object streams are expected only when AES-256 and the PDF 1.5 form come together; the
        // RC4 files in PDF 1.5 form must not contain any.
        EXPECT_EQ(w.Pdf.find("/ObjStm") != std::string::npos, aes && c.Pdf15);
        if (aes) {
            auto info = RunCommand("pdfinfo -opw " + Quote(c.Owner) + file);
            EXPECT_NE(info.Output.find("algorithm:AES-256"), std::string::npos) << info.Output;
            // The header checks below expect 1.4 or 1.5 for AES files too, so the 1.7 reported
            // here cannot come from the header line.
            EXPECT_NE(info.Output.find("PDF version:     1.7\n"), std::string::npos) << info.Output;
        }
        EXPECT_EQ(w.Pdf.find("Hello"), std::string::npos);
        // A Unicode string written as plain hex would begin with its byte-order mark, FEFF, as the
        // title would here if it were not encrypted.
        EXPECT_EQ(w.Pdf.find("FEFF"), std::string::npos);
        if (c.Pdf15) {
            EXPECT_EQ(w.Pdf.substr(0, 9), "%PDF-1.5\n");
            EXPECT_EQ(w.Pdf.find("trailer"), std::string::npos);
            // The last startxref is the one that counts. Skipping 10 characters passes "startxref"
            // and its line break, and stoul then stops at the end of the number, which is the byte
            // offset of the cross-reference stream.
            size_t sx = w.Pdf.rfind("startxref\n");
            std::string xref = w.Pdf.substr(std::stoul(w.Pdf.substr(sx + 10)));
            // With no trailer in this form, the encryption dictionary has to stand directly in the
            // dictionary of the cross-reference stream, ahead of its /Type entry.
            size_t enc = xref.find("/Encrypt<</Filter/Standard/V ");
            EXPECT_NE(enc, std::string::npos);
            EXPECT_LT(enc, xref.find("/Type/XRef"));
        } else {
            EXPECT_EQ(w.Pdf.substr(0, 9), "%PDF-1.4\n");
            EXPECT_NE(w.Pdf.find("trailer\n<<"), std::string::npos);
        }
    }
}

// Grants one permission at a time and compares all eight lines of qpdf's report, so a bit that
// lands in the wrong place shows up twice: once as a right not given and once as a right given by
// mistake.
TEST(EncryptionFile, PermissionsAsReadersReportThem) {
    if (!HaveReaders()) GTEST_SKIP() << "qpdf or poppler-utils is not installed";
    const char* const kLines[] = {
        "print low resolution",     "modify other", "extract for any purpose",
        "modify annotations",       "modify forms", "extract for accessibility",
        "modify document assembly",
    };
    struct TCase {
        TPdfEncryptionPermissions Permissions;
        std::vector<std::string> Allowed;
    };
    // High-resolution printing is tried only together with plain printing, and both lines are then
    // expected as allowed.
    const TCase cases[] = {
        {0, {}},
        {PermissionBit(EP::epPrinting), {"print low resolution"}},
        {PermissionBit(EP::epGeneralEditing), {"modify other"}},
        {PermissionBit(EP::epContentCopy), {"extract for any purpose"}},
        {PermissionBit(EP::epAuthoringComment), {"modify annotations"}},
        {PermissionBit(EP::epFillingForms), {"modify forms"}},
        {PermissionBit(EP::epContentExtraction), {"extract for accessibility"}},
        {PermissionBit(EP::epDocumentAssembly), {"modify document assembly"}},
        {PermissionBit(EP::epPrinting) | PermissionBit(EP::epPrintingHighResolution),
         {"print low resolution", "print high resolution"}},
    };
    qeltest::TTempDir dir;
    int n = 0;
    // The 40-bit level is not tried, since PermissionFlags leaves four of these permissions
    // without effect there.
    for (EL level : {EL::elRC4_128, EL::elAES_256})
        for (const TCase& c : cases) {
            SCOPED_TRACE(int(c.Permissions));
            // The counter runs on across both levels, so the 18 documents get names of their own,
            // p0 to p17.
            TWritten w = WriteDocument(dir, "p" + std::to_string(n++), level, u"user", u"owner", c.Permissions);
            auto r = RunCommand("qpdf --show-encryption --password=user " + Quote(w.Path));
            std::vector<std::string> lines(std::begin(kLines), std::end(kLines));
            lines.push_back("print high resolution");
            for (const std::string& line : lines) {
                bool allowed = std::find(c.Allowed.begin(), c.Allowed.end(), line) != c.Allowed.end();
                // The colon belongs to the match: ": allowed" does not occur in ": not allowed",
                // so the two answers cannot be confused.
                EXPECT_NE(r.Output.find(line + (allowed ? ": allowed\n" : ": not allowed\n")), std::string::npos)
                    << line << "\n"
                    << r.Output;
            }
        }
}

}  // namespace
