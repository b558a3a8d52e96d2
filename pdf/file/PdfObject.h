// The PDF object model: the base object and the scalar and string objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qel {

class TPdfWrite;

enum class TPdfObjectType : uint8_t { otDirectObject = 0, otIndirectObject = 1, otVirtualObject = 2 };

class TPdfObject {
public:
    TPdfObject() = default;
    virtual ~TPdfObject() = default;
    TPdfObject(const TPdfObject&) = delete;
    TPdfObject& operator=(const TPdfObject&) = delete;

    // A direct object writes its body, an indirect or virtual one "N G R".
    void WriteTo(TPdfWrite& W);
    // "N G obj\n" body "\nendobj\n"; indirect objects only.
    void WriteValueTo(TPdfWrite& W);
    // Writes the value itself; the base records the current object.
    virtual void WriteBodyTo(TPdfWrite& W);
    // True when the written form begins with its own delimiter.
    virtual bool SelfDelimited() const { return false; }

    int ObjectNumber() const { return FObjectNumber; }
    void SetObjectNumber(int value);
    int GenerationNumber() const { return FGenerationNumber; }
    TPdfObjectType ObjectType() const { return FObjectType; }
    bool IsDirect() const { return FObjectType == TPdfObjectType::otDirectObject; }

    bool SaveAtTheEnd() const { return FSaveAtTheEnd; }
    void SetSaveAtTheEnd(bool v) { FSaveAtTheEnd = v; }
    void ForceSaveNow() { FSaveAtTheEnd = false; }

protected:
    TPdfObjectType FObjectType = TPdfObjectType::otDirectObject;
    int FObjectNumber = -1;
    int FGenerationNumber = 0;
    bool FSaveAtTheEnd = false;
};

// Stands for an indirect object by number; always written as a reference.
class TPdfVirtualObject : public TPdfObject {
public:
    explicit TPdfVirtualObject(int objectId);
};

class TPdfNull : public TPdfObject {
public:
    void WriteBodyTo(TPdfWrite& W) override;
};

class TPdfBoolean : public TPdfObject {
public:
    explicit TPdfBoolean(bool value) : FValue(value) {}
    void WriteBodyTo(TPdfWrite& W) override;
    bool Value() const { return FValue; }
    void SetValue(bool v) { FValue = v; }

private:
    bool FValue;
};

class TPdfNumber : public TPdfObject {
public:
    explicit TPdfNumber(int value) : FValue(value) {}
    void WriteBodyTo(TPdfWrite& W) override;
    int Value() const { return FValue; }
    void SetValue(int v) { FValue = v; }

private:
    int FValue;
};

class TPdfReal : public TPdfObject {
public:
    explicit TPdfReal(double value) : FValue(value) {}
    void WriteBodyTo(TPdfWrite& W) override;
    double Value() const { return FValue; }
    void SetValue(double v) { FValue = v; }

private:
    double FValue;
};

// A byte string, written as a literal string (or as UTF-16 hex when it holds
// a lead byte of a double-byte system code page).
class TPdfText : public TPdfObject {
public:
    explicit TPdfText(std::string value) : FValue(std::move(value)) {}
    void WriteBodyTo(TPdfWrite& W) override;
    bool SelfDelimited() const override { return true; }
    const std::string& Value() const { return FValue; }
    void SetValue(std::string v) { FValue = std::move(v); }

protected:
    std::string FValue;
};

// A UTF-8 text string: literal when every character is Latin-1 printable,
// else UTF-16 hex with a byte-order mark.
class TPdfTextUTF8 : public TPdfObject {
public:
    explicit TPdfTextUTF8(std::string value) : FValue(std::move(value)) {}
    void WriteBodyTo(TPdfWrite& W) override;
    bool SelfDelimited() const override { return true; }
    const std::string& Value() const { return FValue; }
    void SetValue(std::string v) { FValue = std::move(v); }

protected:
    std::string FValue;
};

// A text string given and read as UTF-16.
class TPdfTextString : public TPdfTextUTF8 {
public:
    explicit TPdfTextString(std::u16string_view value);
    std::u16string Value() const;
    void SetValue(std::u16string_view v);
};

// A ready-made token written unchanged.
class TPdfRawText : public TPdfText {
public:
    using TPdfText::TPdfText;
    void WriteBodyTo(TPdfWrite& W) override;
    bool SelfDelimited() const override { return false; }
};

// A literal string that is never encrypted.
class TPdfClearText : public TPdfText {
public:
    TPdfClearText(const void* buffer, int len);
    void WriteBodyTo(TPdfWrite& W) override;
};

class TPdfName : public TPdfText {
public:
    using TPdfText::TPdfText;
    void WriteBodyTo(TPdfWrite& W) override;
    // Prefixes a six-letter subset tag and "+"; returns the new value. The
    // tag is a digest of the name and content (the subset's font program),
    // so that the same document is written the same way every time.
    std::string AppendPrefix(std::string_view content);
};

// Writes the UTF-16 text as <FEFF...> (encrypted when the document is).
void WriteUnicodeHexString(TPdfWrite& W, std::u16string_view text);

}  // namespace qel
