// TPdfInfo: the document information dictionary.
#pragma once

#include <string>

#include "pdf/file/PdfDictionaryWrapper.h"
#include "platform/sys/DateTime.h"

namespace qel {

// Each property passes a fixed key to the private helpers and nothing is cached here, so a read
// takes the dictionary's present value.
class TPdfInfo : public TPdfDictionaryWrapper {
public:
    // The setters take UTF-16 or UTF-8 text (malformed UTF-8 gives U+FFFD).
    std::u16string Author() const { return Text("Author"); }
    // The argument's character type picks the overload: in C++20 u"Text" goes to the UTF-16 one
    // and u8"Text" to the UTF-8 one, while a plain char literal fits neither.
    void SetAuthor(std::u16string_view v) { SetText("Author", v); }
    void SetAuthor(std::u8string_view v) { SetText("Author", v); }
    std::u16string Creator() const { return Text("Creator"); }
    void SetCreator(std::u16string_view v) { SetText("Creator", v); }
    void SetCreator(std::u8string_view v) { SetText("Creator", v); }
    std::u16string Keywords() const { return Text("Keywords"); }
    void SetKeywords(std::u16string_view v) { SetText("Keywords", v); }
    void SetKeywords(std::u8string_view v) { SetText("Keywords", v); }
    std::u16string Subject() const { return Text("Subject"); }
    void SetSubject(std::u16string_view v) { SetText("Subject", v); }
    void SetSubject(std::u8string_view v) { SetText("Subject", v); }
    std::u16string Title() const { return Text("Title"); }
    void SetTitle(std::u16string_view v) { SetText("Title", v); }
    void SetTitle(std::u8string_view v) { SetText("Title", v); }

    // Dates read as 0 when absent or malformed.
    TDateTime CreationDate() const { return Date("CreationDate"); }
    void SetCreationDate(TDateTime v) { SetDate("CreationDate", v); }
    TDateTime ModDate() const { return Date("ModDate"); }
    void SetModDate(TDateTime v) { SetDate("ModDate", v); }

private:
    std::u16string Text(std::string_view key) const;
    // A dictionary must be wrapped before a setter is called; the getters also work without one.
    void SetText(std::string_view key, std::u16string_view v);
    void SetText(std::string_view key, std::u8string_view v);
    // A missing dictionary, a missing entry and a malformed date give the same 0, so the caller
    // cannot tell them apart.
    TDateTime Date(std::string_view key) const;
    // Stores PDF date text, the form that Date parses back.
    void SetDate(std::string_view key, TDateTime v);
};

}  // namespace qel
