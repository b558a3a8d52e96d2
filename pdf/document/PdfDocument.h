// TPdfDocument: the root of the engine. It owns the object registry, the
// trailer, catalog and information dictionaries, the page tree, the fonts,
// the page canvas and a device context, creates pages and writes the file,
// in one call or page by page (the direct-save protocol). The file, font and
// image classes see it as TPdfFileDocument, TPdfFontDocument and
// TPdfImageDocument.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/document/PdfPageCanvas.h"
#include "pdf/file/PdfAProfile.h"
#include "pdf/fonts/PdfFontDocument.h"
#include "pdf/xobjects/PdfImageDocument.h"
#include "platform/fonts/DeviceContext.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Streams.h"

namespace qel {

class TDeviceContext;
class TMeasureFonts;
class TPdfDocument;
class TPdfArray;
class TPdfCanvas;
class TPdfPageCanvas;
class TPdfCatalog;
class TPdfDictionary;
class TPdfEncryption;
class TPdfFont;
class TPdfFontTrueType;
struct TLogFont;
class TPdfInfo;
class TPdfObject;
class TPdfPage;
class TPdfStream;
class TPdfTrailer;
class TPdfWrite;
class TPdfWriteQueue;
class TThreadPool;
class TPdfXref;
class TPersistent;
class TPdfDestination;
class TPdfOptionalContentGroup;
class TPdfOutlineEntry;
class TPdfOutlineRoot;
struct TPdfRect;

enum class TPdfAnnotationSubType { asTextNotes, asLink };
enum class TPdfAnnotationBorder { abSolid, abDashed, abBeveled, abInset, abUnderline };

enum class TPDFPaperSize { psA4, psA5, psA3, psA2, psA1, psA0, psLetter, psLegal, psUserDefined };

// Creates the page object AddPage appends.
using TPdfPageClass = TPdfPage* (*)(TPdfDocument* doc);

// The Producer entry of every information dictionary.
extern const char* const kPdfProducer;

class TPdfDocument : public TPdfFontDocument, public TPdfImageDocument {
public:
    // aCodePage is the code page of byte-string text, 0 for 1252 whatever the
    // locale; the document owns aEncryption.
    // The canvas is the engine's TPdfCanvas: a layer above the document,
    // made by the caller's code (this constructor is compiled into it).
    explicit TPdfDocument(bool aUseOutlines = false, int aCodePage = 0, bool aPDFA1 = false,
                          TPdfEncryption* aEncryption = nullptr)
        : TPdfDocument(&CreatePageCanvas, aUseOutlines, aCodePage, aPDFA1, aEncryption) {}
    virtual ~TPdfDocument();
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    // Discards all document objects and builds an empty document: pointers
    // to pages and objects of the previous one are no longer valid. Refused
    // before anything is discarded when PDF/A and encryption are both set.
    void NewDoc();
    // Appends a page of the default size and makes it the canvas's page.
    virtual TPdfPage* AddPage();
    // A new page-tree node, under parent when it is one.
    TPdfDictionary* CreatePages(TPdfDictionary* parent);

    // Writes the file; false on any failure. The file appears only complete:
    // an existing file of that name is replaced only after a full save.
    // A document is written once: saving frees what it wrote, so a second
    // save (whole or direct) raises EPdfInvalidOperation and SaveToFile
    // returns false, leaving any file of that name as it was.
    bool SaveToFile(const std::string& fileName);
    // Why the last SaveToFile failed ("SaveToFile: cannot open ... : cause");
    // empty after a successful one.
    const std::string& LastError() const { return fLastError; }
    virtual void SaveToStream(TStream& stream, TDateTime forceModDate = 0);
    void SaveToStreamDirectBegin(TStream& stream, TDateTime forceModDate = 0);
    // Writes what is final. In a direct save a page whose content stream
    // is written is itself written and freed once it is no longer the
    // canvas's page; its RawPages() entry becomes null.
    virtual void SaveToStreamDirectPageFlush(bool flushCurrentPageNow = false);
    virtual void SaveToStreamDirectEnd();
    // True once a save has begun.
    bool Saved() const { return fSaved; }
    // Threads a save uses: with more than one, streams deflate on workers
    // while the caller goes on, the objects a page flush finds final are
    // written at a later flush or at the end, in the same order and to the
    // same bytes, and recorded pages replay on a worker (TPdfDocumentGDI).
    // 1 does everything on the calling thread. Default and 0: the
    // processors the process may run on. Taken when a save begins.
    int ThreadCount() const { return fThreadCount; }
    void SetThreadCount(int n);

    // The canvas of the current page; during a page's replay, on the
    // replaying thread, the replay's canvas. With a job on a worker (a
    // recorded page replaying), this and every other call of the document
    // that reads or changes what the job may touch waits for it first, and
    // raises what the job raised: the caller sees the document as a
    // single-threaded run leaves it.
    TPdfCanvas* Canvas() const;
    TPdfInfo* Info();
    TPdfCatalog* Root() const {
        Settle();
        return FRoot;
    }

    uint32_t DefaultPageWidth() const { return FDefaultPageWidth; }
    void SetDefaultPageWidth(uint32_t v);
    uint32_t DefaultPageHeight() const { return FDefaultPageHeight; }
    void SetDefaultPageHeight(uint32_t v);
    bool DefaultPageLandscape() const { return FDefaultPageWidth > FDefaultPageHeight; }
    void SetDefaultPageLandscape(bool v);
    TPDFPaperSize DefaultPaperSize() const { return FDefaultPaperSize; }
    void SetDefaultPaperSize(TPDFPaperSize v);

    TPdfCompressionMethod CompressionMethod() const override { return FCompressionMethod; }
    void SetCompressionMethod(TPdfCompressionMethod v) {
        Settle();
        FCompressionMethod = v;
    }
    bool EmbeddedTTF() const override { return fEmbeddedTTF; }
    void SetEmbeddedTTF(bool v) {
        Settle();
        fEmbeddedTTF = v;
    }
    bool EmbeddedWholeTTF() const override { return fEmbeddedWholeTTF; }
    void SetEmbeddedWholeTTF(bool v) {
        Settle();
        fEmbeddedWholeTTF = v;
    }
    std::vector<std::string>& EmbeddedTTFIgnore() override { return fEmbeddedTTFIgnore; }
    bool UseOutlines() const { return FUseOutlines; }
    // True adds the outline tree when the document has none yet (refused
    // while a direct save is open); false is refused once outline entries
    // exist, which would be lost.
    void SetUseOutlines(bool v);
    bool UseUniscribe() const { return fUseUniscribe; }
    void SetUseUniscribe(bool v) {
        Settle();
        fUseUniscribe = v;
    }
    bool UseFontFallBack() const { return fUseFontFallBack; }
    void SetUseFontFallBack(bool v);
    // The characters drawn so far as the missing glyph because no installed
    // face has them (invisible format characters and unpaired surrogates
    // aside), on pages drawn directly and on recorded pages once replayed.
    std::set<char32_t> MissingCharacters() const;
    // Called by the drawing side for each such character.
    void AddMissingCharacter(char32_t c) { fMissingCharacters.insert(c); }
    // The language of the document's text (a BCP 47 tag such as u"zh-Hans"),
    // which measuring on its recorded pages and drawing both shape with, so
    // that fonts give its local forms; empty (the default) for the process
    // locale's.
    const std::u16string& TextLanguage() const { return fTextLanguage; }
    void SetTextLanguage(std::u16string_view language);
    int ForceJPEGCompression() const override { return fForceJPEGCompression; }
    void SetForceJPEGCompression(int v) {
        Settle();
        fForceJPEGCompression = v;
    }
    bool ForceNoBitmapReuse() const { return fForceNoBitmapReuse; }
    // Pixels the metafile replay may still decode for this document (all
    // bitmaps of all pages together); a bitmap beyond it is not drawn.
    int64_t MetafilePixelBudget() const {
        Settle();
        return fMetafilePixelBudget;
    }
    void SetMetafilePixelBudget(int64_t v) {
        Settle();
        fMetafilePixelBudget = v;
    }
    void SetForceNoBitmapReuse(bool v) {
        Settle();
        fForceNoBitmapReuse = v;
    }
    int ScreenLogPixels() const { return FScreenLogPixels; }
    void SetScreenLogPixels(int v) {
        Settle();
        FScreenLogPixels = v;
    }
    bool UseOptionalContent() const { return FUseOptionalContent; }
    // UseOptionalContent and PDFA shape the document itself: they are
    // changed in place while the document is still empty, and a change is
    // refused with EPdfInvalidOperation (nothing changed) once it has pages,
    // fonts, images, outline entries or other content, or a direct save is
    // open. Setting the current value again is always allowed.
    void SetUseOptionalContent(bool v);
    uint32_t CodePage() const override { return FCodePage; }
    int CharSet() const { return FCharSet; }
    // Every page in order; null for a page a direct save has freed.
    const std::vector<TPdfPage*>& RawPages() const {
        Settle();
        return fRawPages;
    }
    bool StandardFontsReplace() const { return FStandardFontsReplace; }
    void SetStandardFontsReplace(bool v) {
        Settle();
        FStandardFontsReplace = FCharSet == 0 ? v : false;
    }
    std::string FontFallBackName() const;
    int FontFallBackIndex() const;
    void SetFontFallBackName(const std::string& name);
    TPdfALevel PDFA() const override { return fPDFA; }
    // Also refused, before anything changes, for an encrypted document.
    void SetPDFA(TPdfALevel v);
    bool PDFA1() const { return fPDFA == TPdfALevel::pdfa1B; }
    void SetPDFA1(bool v);
    const TPdfAProfile& PdfAProfile() const { return TPdfAProfile::Of(fPDFA); }
    bool GeneratePDF15File() const;
    // Refused while a direct save is open (its header is written).
    void SetGeneratePDF15File(bool v);
    TPdfFileFormat FileFormat() const {
        Settle();
        return fFileFormat;
    }
    // Raises the file format to at least v.
    void SetFileFormat(TPdfFileFormat v) override;

    // ---- Engine internals ----
    // Used by the engine's own fonts, canvas, pages and replay. Applications
    // do not call these: they may change without notice, and calling them
    // out of turn leaves the document inconsistent.
    TPdfXref* Xref() const override {
        Settle();
        return FXref.get();
    }
    TPdfTrailer* Trailer() const override {
        Settle();
        return FTrailer.get();
    }
    TPdfEncryption* Encryption() const override { return fEncryption.get(); }
    // Root()'s dictionary, or null.
    TPdfDictionary* CatalogDictionary() const override;
    // Canvas(), as the document's own classes use it.
    TPdfPageCanvas* PageCanvas() const;
    // The context and measuring fonts of the document's recording canvases,
    // shared by all its pages.
    TDeviceContext* DC() const { return FDC.get(); }
    TMeasureFonts* MeasureFonts();
    // The context PDF fonts are selected into and the measuring fonts made
    // from it: DC() and MeasureFonts(), or once recorded pages replay on a
    // worker, a context of the replay's own, so that the recording goes on
    // with DC() meanwhile.
    TDeviceContext* FontDC() const { return fFontDC ? fFontDC.get() : FDC.get(); }
    TMeasureFonts* FontMeasureFonts();
    // Waits for the document's job on a worker when one runs, unless called
    // from that job (see Canvas()).
    void Settle() const {
        if (fWorkerJob) SettleWorkerJob();
    }
    // Work of the document's on a worker thread (a recorded page replaying).
    class TWorkerJob {
    public:
        virtual ~TWorkerJob() = default;
        // Waits until the worker is done with the document.
        virtual void Wait() = 0;
        // Completes the work on the calling thread, once waited for;
        // raises what the work raised.
        virtual void Finish() = 0;
        // Drops the work, once waited for, and what it raised.
        virtual void Abandon() = 0;
    };
    // Held while a recorded page replays on canvas, on a worker or on the
    // caller: the document's calls made there do not wait for the replay,
    // and Canvas() is the replay's.
    class TReplayScope {
    public:
        TReplayScope(const TPdfDocument* doc, TPdfPageCanvas* canvas);
        ~TReplayScope();
        TReplayScope(const TReplayScope&) = delete;
        TReplayScope& operator=(const TReplayScope&) = delete;

    private:
        const TPdfDocument* fDoc;
        TPdfPageCanvas* fCanvas;
    };
    const std::vector<std::string>& TrueTypeFonts() const override;
    const std::array<uint8_t, 16>& FileID() const override { return fFileID; }
    void SetCurrentObject(int number, int generation) override {
        fCurrentObjectNumber = number;
        fCurrentGenerationNumber = generation;
    }
    int CurrentObjectNumber() const override { return fCurrentObjectNumber; }
    int CurrentGenerationNumber() const override { return fCurrentGenerationNumber; }
    TPdfWrite* SaveToStreamWriter() const { return fSaveToStreamWriter.get(); }
    std::vector<std::unique_ptr<TPdfFont>>& FontList() {
        Settle();
        return FFontList;
    }
    // Fonts: registration, look-ups and the installed TrueType names.
    // Gives font the shortcut "F<n>" and takes ownership of it.
    void RegisterFont(TPdfFont* font) override;
    TPdfFont* GetRegisteredStandardFont(std::string_view name) const;
    // fontIndex is 1-based (an index into TrueTypeFonts() plus 1).
    TPdfFontTrueType* GetRegisteredTrueTypeFont(int fontIndex, uint8_t style, int charSet) const;
    TPdfFontTrueType* GetRegisteredTrueTypeFontByLogFont(const TLogFont& logFont) const;
    // Index of an installed family name (ASCII case ignored), or -1.
    int GetTrueTypeFontIndex(std::string_view name);
    // Adds a family name; false when it is known already.
    bool AddTrueTypeFont(std::string_view name);
    // The device context with the font's logical font selected.
    TDeviceContext* GetDCWithFont(TPdfFontTrueType* font) override;
    // The PDF base font name of the installed family at fontIndex.
    std::string TrueTypeFontName(int fontIndex, uint8_t style, TPdfFontTrueType* font) override;
    // ---- end of engine internals ----

    // Navigation: destinations, bookmarks, links, annotations and outlines,
    // on the canvas's current page.
    TPdfDestination* CreateDestination();
    void CreateBookMark(float topPosition, const std::string& bookmarkName);
    TPdfDictionary* CreateLink(const TPdfRect& rect, const std::string& bookmarkName,
                               TPdfAnnotationBorder borderStyle = TPdfAnnotationBorder::abSolid, int borderWidth = 1);
    TPdfDictionary* CreateHyperLink(const TPdfRect& rect, const std::string& url,
                                    TPdfAnnotationBorder borderStyle = TPdfAnnotationBorder::abSolid,
                                    int borderWidth = 1);
    TPdfDictionary* CreateHyperLink(const TPdfRect& rect, std::u8string_view url,
                                    TPdfAnnotationBorder borderStyle = TPdfAnnotationBorder::abSolid,
                                    int borderWidth = 1);
    TPdfDictionary* CreateAnnotation(TPdfAnnotationSubType type, const TPdfRect& rect,
                                     TPdfAnnotationBorder borderStyle = TPdfAnnotationBorder::abSolid,
                                     int borderWidth = 1);
    // Null without outlines.
    TPdfOutlineEntry* CreateOutline(const std::u16string& title, int level, float topPosition);
    TPdfOutlineEntry* CreateOutline(std::u8string_view title, int level, float topPosition);
    // Raises EPdfInvalidOperation without outlines.
    TPdfOutlineRoot* OutlineRoot() const;

    // Optional content (layers); null or nothing without UseOptionalContent.
    TPdfOptionalContentGroup* CreateOptionalContentGroup(TPdfOptionalContentGroup* parent, const std::u16string& title,
                                                         bool visible);
    TPdfOptionalContentGroup* CreateOptionalContentGroup(TPdfOptionalContentGroup* parent, std::u8string_view title,
                                                         bool visible);
    void CreateOptionalContentRadioGroup(const std::vector<TPdfOptionalContentGroup*>& groups);

    // Keeps obj alive until the document is rebuilt or freed.
    void AddToObjectList(std::unique_ptr<TPersistent> obj);

    // ---- external objects
    // The registry of external objects, drawn on pages by name. Each
    // registered object is indirect and carries its name under "Name"; the
    // list holds references to them. Failures raise EPdfInvalidValue.
    // (The class keys below declare the types in namespace qel.)
    //
    // Registers aObject (in the object registry too, when it is not there
    // yet: the document then owns it) and appends it under aName; returns its
    // index, or -1 when it has a "Name" already. Raises "RegisterXObject: no
    // AObject", "RegisterXObject: no XObject" (no /Type /XObject) and
    // "RegisterXObject: dup name <aName>".
    int RegisterXObject(class TPdfXObject* aObject, const std::string& aName);
    // RegisterXObject after checking the name is free ("AddXObject: dup
    // name <aName>") and that the object is an XObject with a Subtype
    // ("AddXObject: invalid TPdfImage <aName>"); on those failures the caller
    // keeps the object.
    int AddXObject(const std::string& aName, class TPdfXObject* aXObject);
    // The first registered object named exactly aName, else null.
    class TPdfXObject* GetXObject(std::string_view aName) const;
    // Its index in the list, else -1.
    int GetXObjectIndex(std::string_view aName) const;
    // The name of the first registered image of that size whose digest is
    // not zero and equals hash; empty when none.
    std::string GetXObjectImageName(const struct THash128Rec& hash, int width, int height) const;
    TPdfArray* XObjectList() const {
        Settle();
        return FXObjectList.get();
    }
    // The name of an image XObject for the bitmap: an earlier image of the
    // same size and pixels (unless ForceNoBitmapReuse), else a new image
    // "QelImg<registry count>" (JPEG at ForceJPEGCompression when that is
    // set). When drawAt is given the image is drawn there on the canvas's
    // page, clipped to clipRc when that is given. Empty, and nothing drawn,
    // for a null or empty bitmap.
    std::string CreateOrGetImage(const class TBitmap* b, const struct TPdfBox* drawAt, const struct TPdfBox* clipRc);
    // ---- end of external objects

protected:
    // A document whose canvas makeCanvas makes.
    TPdfDocument(TPdfPageCanvasMaker makeCanvas, bool aUseOutlines, int aCodePage, bool aPDFA1,
                 TPdfEncryption* aEncryption);
    void SetPageClass(TPdfPageClass cls) { fTPdfPageClass = cls; }
    // The canvas without waiting for a job on a worker: for what such a job
    // never touches (the job replays on a canvas of its own).
    TPdfCanvas* CanvasOfCaller() const;
    // From now on every call but the recording ones waits for job first;
    // called before the job's worker may call the document.
    void StartWorkerJob(TWorkerJob* job) { fWorkerJob = job; }
    // Waits for a job on a worker and drops it (a document being freed).
    void AbandonWorkerJob();
    // PDF fonts get a context of their own from now on (see FontDC()).
    void SeparateFontContext();
    // ThreadCount() as the save in progress took it.
    int SaveThreadCount() const { return fSaveThreadCount; }
    // A new page, registered and appended to the page tree, that is not yet
    // the canvas's page.
    TPdfPage* CreatePage();
    // Writes what became final since the last flush, page's content stream
    // included once it is no longer kept for the end.
    void FlushFinalObjects(TPdfPage* page);
    // Direct save: writes a page that is no longer the canvas's page and
    // whose content stream is written, then frees both (unless a
    // destination points at the page).
    void RetirePage(TPdfPage* page);
    // True when obj's registry entry has been written.
    bool IsWritten(const TPdfObject* obj) const;
    // Frees the writer of a direct save that failed; what is written stays.
    void AbandonDirectSave();

private:
    void ReleaseDocumentObjects();
    // The installed TrueType families are listed on first use (or on a
    // worker of a direct save, from its start); the fall-back family is
    // found before, reading only the fonts it may be.
    void ChooseFontFallBack();
    void StartInstalledFonts(TThreadPool& pool);
    void EnsureInstalledFonts() const;
    // Starts the embedded programs of the TrueType fonts on pool.
    void StartFontPrograms(TThreadPool& pool);
    void AddOptionalContentProperties();
    void AddPdfAParts(const TPdfAProfile& profile);
    // The rebuilding setters: their checks and their in-place steps.
    // Why the document is no longer empty, or null.
    const char* ContentCause() const;
    void CheckDocumentIsEmpty(const char* operation) const;
    void RecordBuiltDocument();
    void ChangePDFA(TPdfALevel v, const char* operation);
    void RemovePdfAParts();
    void AddFileIdentifier();
    void AddOutlineRoot();
    void WriteXmpPacket();
    void CreateInfo();
    void WriteHeader(TPdfWrite& W);
    void WriteUnwritten(TPdfWriteQueue& queue, const TPdfStream* except);
    void ResetSaveState();
    void SettleWorkerJob() const;

    TPdfCatalog* FRoot = nullptr;
    TPdfOutlineRoot* FOutlineRoot = nullptr;
    TPdfOutlineEntry* fLastOutline = nullptr;
    std::vector<std::pair<std::string, TPdfDestination*>> fBookMarks;
    std::vector<std::pair<std::string, TPdfDictionary*>> fMissingBookmarks;
    TPdfDictionary* FCurrentPages = nullptr;
    TPdfArray* FOutputIntents = nullptr;
    TPdfStream* FMetaData = nullptr;
    std::unique_ptr<TPdfPageCanvas> FCanvas;
    std::unique_ptr<TPdfTrailer> FTrailer;
    std::unique_ptr<TPdfXref> FXref;
    TPdfInfo* FInfo = nullptr;
    std::vector<std::unique_ptr<TPdfFont>> FFontList;
    std::vector<std::unique_ptr<TPersistent>> FObjectList;
    TPdfDictionary* FStructTree = nullptr;
    std::unique_ptr<TPdfArray> FXObjectList;
    uint32_t FDefaultPageWidth = 0;
    uint32_t FDefaultPageHeight = 0;
    TPDFPaperSize FDefaultPaperSize = TPDFPaperSize::psA4;
    TPdfCompressionMethod FCompressionMethod = TPdfCompressionMethod::cmFlateDecode;
    bool FUseOutlines = false;
    bool FUseOptionalContent = false;
    int FCharSet = 0;
    uint32_t FCodePage = 0;
    // The device context looks for missing characters as the document does.
    void UpdateDCFallback();
    mutable std::vector<std::string> FTrueTypeFonts;
    // Set once FTrueTypeFonts holds the list (and fFontFallBackIndex its
    // index), read without waiting for a replay.
    mutable std::atomic<bool> fInstalledFontsReady{false};
    mutable std::future<std::vector<std::string>> fInstalledFontsJob;
    // The fall-back family found before the list; its index is taken once
    // the list is made.
    std::string fFontFallBackEarlyName;
    std::string FTrueTypeFontLastName;
    int FTrueTypeFontLastIndex = -1;
    std::unique_ptr<TDeviceContext> FDC;
    std::unique_ptr<TMeasureFonts> fMeasureFonts;  // released before the context
    // PDF fonts' own context and measuring fonts (FontDC()), released
    // before FDC; the font selected in the font context for them.
    std::unique_ptr<TDeviceContext> fFontDC;
    std::unique_ptr<TMeasureFonts> fFontMeasureFonts;
    HFONT fSelectedDCFontOld{};
    bool fHasSelectedDCFont = false;
    // The job on a worker that calls wait for, or null.
    mutable TWorkerJob* fWorkerJob = nullptr;
    int FScreenLogPixels = 96;
    bool FStandardFontsReplace = false;
    bool fEmbeddedTTF = true;
    bool fEmbeddedWholeTTF = false;
    std::vector<std::string> fEmbeddedTTFIgnore;
    std::vector<TPdfPage*> fRawPages;
    bool fUseUniscribe = false;
    int fForceJPEGCompression = 0;
    bool fForceNoBitmapReuse = false;
    int64_t fMetafilePixelBudget = int64_t(1) << 28;
    bool fUseFontFallBack = true;
    std::u16string fTextLanguage;
    std::set<char32_t> fMissingCharacters;
    mutable int fFontFallBackIndex = -1;
    TPdfFileFormat fFileFormat = TPdfFileFormat::pdf13;
    TPdfALevel fPDFA = TPdfALevel::pdfaNone;
    std::unique_ptr<TPdfWrite> fSaveToStreamWriter;
    // Writes through fSaveToStreamWriter; released before it.
    std::unique_ptr<TPdfWriteQueue> fWriteQueue;
    int fThreadCount = 1;
    int fSaveThreadCount = 1;
    // Saving state: a document is written once; a page flush looks at the
    // registry entries from fFlushScanFrom on (and at the canvas's page).
    bool fSaved = false;
    int fFlushScanFrom = 1;
    // Object numbers of pages that destinations point at: never freed.
    std::unordered_set<int> fPinnedPages;
    std::unique_ptr<TPdfEncryption> fEncryption;
    std::array<uint8_t, 16> fFileID{};
    int fCurrentObjectNumber = 0;
    int fCurrentGenerationNumber = 0;
    TPdfPageClass fTPdfPageClass;
    // What the document holds when it is still empty: the registry size,
    // the owned wrappers, and where the PDF/A parts start in the registry.
    int fBuiltObjectCount = 0;
    size_t fBuiltWrapperCount = 0;
    int fPdfAFirstObject = 0;
    std::string fLastError;
};

}  // namespace qel
