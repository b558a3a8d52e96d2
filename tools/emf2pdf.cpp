// emf2pdf IN.emf [IN2.emf ...] -o OUT.pdf: one page per metafile, each page
// the size of its metafile's frame with the picture filling it.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document/PdfDocument.h"
#include "pdf/gdi/PdfMetafileDrawer.h"
#include "platform/emf/EmfReader.h"
#include "platform/sys/SysUtils.h"

using namespace qel;

namespace {

const char* const kUsage =
    "usage: emf2pdf IN.emf [IN2.emf ...] -o OUT.pdf\n"
    "  one page per metafile, sized to its frame; fonts embedded as subsets\n";

int Fail(const std::string& message) {
    std::cerr << "emf2pdf: " << message << "\n";
    return 1;
}

struct TInput {
    std::string name;
    std::string bytes;
    std::string folder;  // real path of the file's folder
};

// The real path of the folder holding fileName, or empty.
std::string FolderOf(const std::string& fileName) {
    std::unique_ptr<char, void (*)(void*)> real(::realpath(fileName.c_str(), nullptr), std::free);
    if (!real) return {};
    std::string path(real.get());
    size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// False unless fileName is a regular file that could be read whole.
bool ReadFile(const std::string& fileName, std::string& bytes) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return false;
    }
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> inputs;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" || a == "--output") {
            if (++i >= argc) return Fail("-o needs a file name");
            output = argv[i];
        } else if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            return Fail("unknown option " + a);
        } else {
            inputs.push_back(a);
        }
    }
    if (inputs.empty() || output.empty()) {
        std::cerr << kUsage;
        return 1;
    }

    // Every input is read and checked before anything is written.
    std::vector<TInput> files;
    for (const std::string& name : inputs) {
        TInput f{name, {}, FolderOf(name)};
        if (!ReadFile(name, f.bytes)) return Fail("cannot read " + name);
        try {
            TPdfMetafileDrawer::ReadHeaderOf(f.bytes);
        } catch (const Exception&) {
            return Fail(name + " is not an enhanced metafile");
        }
        files.push_back(std::move(f));
    }

    try {
        TPdfDocument doc;
        doc.SetEmbeddedTTF(true);
        TPdfMetafileDrawer drawer(&doc);
        for (const TInput& f : files) {
            drawer.SetFileFolder(f.folder);
            try {
                drawer.AddPage(f.bytes);
            } catch (const std::exception& e) {
                return Fail(f.name + ": " + e.what());
            }
        }
        if (!doc.SaveToFile(output)) return Fail("cannot write " + output);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    return 0;
}
