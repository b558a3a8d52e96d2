/*
 * Builds an empty PDF document, adds pages to it and writes it out once, either whole or page by
 * page. NewDoc creates the registry, trailer, catalog and first page-tree node, and AddPage hangs
 * pages on that node. SaveToFile wraps SaveToStream, which is a direct save begun and ended at
 * once; between those two steps a caller may flush pages. Most state is shared with at most one
 * worker job, so public calls go through Settle, which completes that job first, while calls made
 * by the replay itself are recognised by a thread-local marker and do not wait.
 */
#include "pdf/document/PdfDocument.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "pdf/document/PdfCatalog.h"
#include "pdf/document/PdfInfo.h"
#include "pdf/document/PdfOutline.h"
#include "pdf/document/PdfPage.h"
#include "pdf/document/PdfPageCanvas.h"
#include "pdf/document/PdfWriteQueue.h"
#include "pdf/file/PdfArray.h"
#include "pdf/file/PdfEncryption.h"
#include "pdf/file/PdfErrors.h"
#include "pdf/file/PdfStream.h"
#include "pdf/file/PdfTrailer.h"
#include "pdf/file/PdfWrite.h"
#include "pdf/file/PdfXref.h"
#include "pdf/fonts/PdfFont.h"
#include "platform/crypto/Md5.h"
#include "platform/fonts/DeviceContext.h"
#include "platform/fonts/Fonts.h"
#include "platform/fonts/MeasureFonts.h"
#include "platform/sys/Random.h"
#include "platform/sys/ReplacingFile.h"
#include "platform/sys/ThreadPool.h"
#include "platform/text/CodePages.h"

namespace qel {

const char* const kPdfProducer = "Tarvex PDF engine 1.18.7650";

namespace {

TPdfPage* CreatePlainPage(TPdfDocument* doc) { return new TPdfPage(doc); }

// Code pages not listed, 1252 among them, give 0. That value matters elsewhere:
// SetStandardFontsReplace accepts true only while the character set is 0.
int CharSetOfCodePage(uint32_t cp) {
    switch (cp) {
        case 874: return 222;
        case 932: return 128;
        case 936: return 134;
        case 949: return 129;
        case 1250: return 238;
        case 1251: return 204;
        case 1253: return 161;
        case 1254: return 162;
        case 1255: return 177;
        case 1256: return 178;
        case 1257: return 186;
        case 1258: return 163;
        default: return 0;
    }
}

struct TPaperDims {
    uint32_t Width, Height;
};
// Width and height in points, portrait, indexed by TPDFPaperSize: psLetter is 6 and gives 612 x
// 792. psUserDefined has no row, so it must not be used as an index.
constexpr TPaperDims kPaperSizes[] = {{595, 842},   {419, 595},   {842, 1190}, {1190, 1683},
                                      {1683, 2382}, {2382, 3369}, {612, 792},  {612, 1008}};

// Two digits per byte, high half first: the byte 0xA5 becomes "a5".
std::string HexLower(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(kDigits[p[i] >> 4]);
        s.push_back(kDigits[p[i] & 15]);
    }
    return s;
}

}  // namespace

TPdfDocument::TPdfDocument(TPdfPageCanvasMaker makeCanvas, bool aUseOutlines, int aCodePage, bool aPDFA1,
                           TPdfEncryption* aEncryption)
    : fEncryption(aEncryption), fTPdfPageClass(&CreatePlainPage) {
    // 0 asks for the processor count.
    SetThreadCount(0);
    fPDFA = aPDFA1 ? TPdfALevel::pdfa1B : TPdfALevel::pdfaNone;
    FCodePage = aCodePage != 0 ? uint32_t(aCodePage) : uint32_t(SystemAnsiCodePage());
    FCharSet = CharSetOfCodePage(FCodePage);
    SetDefaultPaperSize(TPDFPaperSize::psA4);
    // The context must exist before the resolution is read from it, before measuring fonts are
    // made and before UpdateDCFallback sets its fall-back family.
    FDC = std::make_unique<TDeviceContext>();
    FScreenLogPixels = GetDeviceCaps(*FDC, LOGPIXELSY);
    FCanvas = makeCanvas(this);
    FCompressionMethod = TPdfCompressionMethod::cmFlateDecode;
    FUseOutlines = aUseOutlines;
    fUseFontFallBack = true;
    // NewDoc may already pass the fall-back family to the context, so it is chosen first. NewDoc
    // likewise reads fPDFA, FUseOutlines and fEncryption, which are all set by now.
    ChooseFontFallBack();
    NewDoc();
    // NewDoc does this only for profiles that require every glyph; this call covers the other
    // documents.
    UpdateDCFallback();
}

TPdfDocument::~TPdfDocument() {
    // The job may still be using the document's objects, so it is waited for before anything is
    // freed. It is dropped, not finished, because Finish may raise and a destructor must not.
    AbandonWorkerJob();
    ReleaseDocumentObjects();
    FCanvas.reset();
    // Each set of measuring fonts was made from a context and goes before that context does.
    fFontMeasureFonts.reset();
    fFontDC.reset();
    fMeasureFonts.reset();
    FDC.reset();
    fEncryption.reset();
}

TMeasureFonts* TPdfDocument::MeasureFonts() {
    if (!fMeasureFonts) fMeasureFonts = std::make_unique<TMeasureFonts>(*FDC);
    return fMeasureFonts.get();
}

TMeasureFonts* TPdfDocument::FontMeasureFonts() {
    // Without a separate font context, PDF fonts and recording share one context and one set of
    // measuring fonts.
    if (!fFontDC) return MeasureFonts();
    if (!fFontMeasureFonts) fFontMeasureFonts = std::make_unique<TMeasureFonts>(*fFontDC);
    return fFontMeasureFonts.get();
}

void TPdfDocument::SeparateFontContext() {
    if (fFontDC) return;
    // The remembered old font belongs to FDC. It is put back now because FontDC() means the new
    // context from here on, and a later restore would go to the wrong one.
    if (fHasSelectedDCFont) {
        SelectObject(*FDC, fSelectedDCFontOld);
        fHasSelectedDCFont = false;
    }
    fFontDC = std::make_unique<TDeviceContext>();
    // The new context starts without the document's fall-back, language and family settings.
    UpdateDCFallback();
}

namespace {

// The document whose page replays on this thread, and the replay's canvas.
thread_local const TPdfDocument* tReplayDoc = nullptr;
// Being per thread, the pair is seen only by the thread that replays; another thread asking for
// the canvas at that time takes the waiting path.
thread_local TPdfPageCanvas* tReplayCanvas = nullptr;

}  // namespace

// Keeps the previous pair so that scopes can nest: the destructor puts back the outer replay, or
// null when there was none.
TPdfDocument::TReplayScope::TReplayScope(const TPdfDocument* doc, TPdfPageCanvas* canvas)
    : fDoc(tReplayDoc), fCanvas(tReplayCanvas) {
    tReplayDoc = doc;
    tReplayCanvas = canvas;
}

TPdfDocument::TReplayScope::~TReplayScope() {
    tReplayDoc = fDoc;
    tReplayCanvas = fCanvas;
}

TPdfDictionary* TPdfDocument::CatalogDictionary() const {
    TPdfCatalog* root = Root();
    return root ? root->Data() : nullptr;
}

TPdfPageCanvas* TPdfDocument::PageCanvas() const {
    // Checked before Settle so that the replay gets its own canvas without any wait.
    if (tReplayDoc == this) return tReplayCanvas;
    Settle();
    return FCanvas.get();
}

TPdfCanvas* TPdfDocument::Canvas() const {
    TPdfPageCanvas* canvas = PageCanvas();
    return canvas ? canvas->AsCanvas() : nullptr;
}

TPdfCanvas* TPdfDocument::CanvasOfCaller() const { return FCanvas ? FCanvas->AsCanvas() : nullptr; }

void TPdfDocument::SettleWorkerJob() const {
    // A call from the replaying thread would otherwise wait for itself and never return.
    if (tReplayDoc == this) return;
    // The worker reads fWorkerJob until it is done; completing the job
    // calls the document again, with no job.
    fWorkerJob->Wait();
    // The pointer is cleared before Finish runs, so a job that raises does so once and later calls
    // find no job.
    std::exchange(fWorkerJob, nullptr)->Finish();
}

void TPdfDocument::AbandonWorkerJob() {
    // Unlike SettleWorkerJob this discards the outcome, so errors of the job do not reach the
    // caller.
    if (!fWorkerJob) return;
    fWorkerJob->Wait();
    std::exchange(fWorkerJob, nullptr)->Abandon();
}

void TPdfDocument::ReleaseDocumentObjects() {
    // The canvas lets go of its page before the pages are freed.
    if (FCanvas) FCanvas->SetPage(nullptr);
    if (fHasSelectedDCFont) {
        // Fonts cannot be deleted while selected.
        SelectObject(*FontDC(), fSelectedDCFontOld);
        fHasSelectedDCFont = false;
    }
    // The order matters from here on: the list of external objects, then fonts, then wrappers,
    // each vector emptied from its end, and the registry and trailer last. The plain pointers set
    // to null in between refer to objects owned by those containers.
    FXObjectList.reset();
    while (!FFontList.empty()) FFontList.pop_back();
    while (!FObjectList.empty()) FObjectList.pop_back();
    FRoot = nullptr;
    FInfo = nullptr;
    FCurrentPages = nullptr;
    FOutputIntents = nullptr;
    FMetaData = nullptr;
    FStructTree = nullptr;
    fRawPages.clear();
    FOutlineRoot = nullptr;
    fLastOutline = nullptr;
    fBookMarks.clear();
    fMissingBookmarks.clear();
    ResetSaveState();
    FXref.reset();
    FTrailer.reset();
}

// Takes ownership; the object is freed by ReleaseDocumentObjects, thus by NewDoc or the
// destructor.
void TPdfDocument::AddToObjectList(std::unique_ptr<TPersistent> obj) {
    Settle();
    FObjectList.push_back(std::move(obj));
}

void TPdfDocument::CreateInfo() {
    auto* dict = new TPdfDictionary(FXref.get());
    FXref->AddObject(dict);
    dict->AddItemText("Producer", kPdfProducer);
    FTrailer->Attributes()->AddItem("Info", dict);
    auto info = std::make_unique<TPdfInfo>();
    info->SetData(dict);
    // FInfo is only a view of the wrapper, which FObjectList owns.
    FInfo = info.get();
    FObjectList.push_back(std::move(info));
}

void TPdfDocument::NewDoc() {
    // Refused before the current document is released.
    if (PdfAProfile().ForbidsEncryption() && fEncryption)
        throw EPdfInvalidOperation("NewDoc: PDF/A not allowed when encryption is enabled");
    // What a job on a worker did is discarded with the rest.
    AbandonWorkerJob();
    // Everything below builds on a fresh registry, so the old objects must be gone first. Pointers
    // a caller kept to them dangle after this.
    ReleaseDocumentObjects();
    FXref = std::make_unique<TPdfXref>();
    FTrailer = std::make_unique<TPdfTrailer>(FXref.get());
    FXObjectList = std::make_unique<TPdfArray>(FXref.get());
    FXObjectList->SetSaveAtTheEnd(true);

    auto catalog = std::make_unique<TPdfCatalog>(this);
    auto* catalogDict = new TPdfDictionary(FXref.get());
    FXref->AddObject(catalogDict);
    catalogDict->AddItem("Type", "Catalog");
    FTrailer->Attributes()->AddItem("Root", catalogDict);
    catalog->SetData(catalogDict);
    catalog->SetPageLayout(TPdfPageLayout::plSinglePage);
    FRoot = catalog.get();
    FObjectList.push_back(std::move(catalog));

    // Needs the catalog, since the outline root is entered in its dictionary.
    if (FUseOutlines) AddOutlineRoot();
    CreateInfo();
    FInfo->SetCreationDate(Now());
    // Pages created later are appended to this node.
    FCurrentPages = CreatePages(nullptr);
    FRoot->SetPages(FCurrentPages);

    if (FUseOptionalContent) {
        SetFileFormat(TPdfFileFormat::pdf15);
        AddOptionalContentProperties();
    }
    const TPdfAProfile& profile = PdfAProfile();
    // SetFileFormat only ever raises the format, so a lower minimum leaves the 1.5 set for
    // optional content in place.
    SetFileFormat(profile.MinimumFileFormat());
    if (profile.RequiresEveryGlyph()) {
        fUseFontFallBack = true;
        UpdateDCFallback();
    }
    if (profile.WritesArchivalParts()) AddPdfAParts(profile);
    // Comes before AttachDocument so that FileID() already holds its final value when the
    // encryption is attached.
    if (fEncryption || profile.WritesArchivalParts()) AddFileIdentifier();
    if (fEncryption) fEncryption->AttachDocument(this);
    // Must stay last: the document as built up to here is what counts as empty when a later setter
    // checks for content.
    RecordBuiltDocument();
}

void TPdfDocument::AddOutlineRoot() {
    auto root = std::make_unique<TPdfOutlineRoot>(this);
    FOutlineRoot = root.get();
    FObjectList.push_back(std::move(root));
    FRoot->Data()->AddItem("Outlines", FOutlineRoot->Data());
}

// Hashes 16 random bytes to a 16-byte identifier, kept for FileID() and written to the trailer as
// 32 hex digits in angle brackets.
void TPdfDocument::AddFileIdentifier() {
    uint8_t random[16];
    RandomBytes(random, sizeof random);
    TMd5Digest digest = Md5(std::string_view(reinterpret_cast<char*>(random), sizeof random));
    std::copy(digest.begin(), digest.end(), fFileID.begin());
    std::string id = "<" + HexLower(fFileID.data(), fFileID.size()) + ">";
    auto ids = std::make_unique<TPdfArray>(FXref.get());
    ids->AddItem(std::make_unique<TPdfRawText>(id));
    // The PDF format wants two identifiers, one permanent and one changed by updates; in a newly
    // created file they are equal.
    ids->AddItem(std::make_unique<TPdfRawText>(id));
    FTrailer->Attributes()->AddItem("ID", std::move(ids));
}

TPdfInfo* TPdfDocument::Info() {
    Settle();
    if (!FInfo) CreateInfo();
    return FInfo;
}

// Without a parent, or with one whose type is not "Pages", the new node becomes the root of the
// page tree. FCurrentPages is left alone, so AddPage does not use the node unless the caller
// assigns it, as NewDoc does.
TPdfDictionary* TPdfDocument::CreatePages(TPdfDictionary* parent) {
    Settle();
    auto* node = new TPdfDictionary(FXref.get());
    FXref->AddObject(node);
    // Kids and Count change as pages are added, so a direct save must not write the node early.
    node->SetSaveAtTheEnd(true);
    node->AddItem("Type", "Pages");
    node->AddItem("Kids", std::make_unique<TPdfArray>(FXref.get()));
    node->AddItem("Count", 0);
    if (!parent || parent->TypeOf() != "Pages")
        FRoot->SetPages(node);
    else
        AppendKid(parent, node);
    return node;
}

TPdfPage* TPdfDocument::AddPage() {
    Settle();
    // Remembered before the canvas moves on, because RetirePage may write and free only a page the
    // canvas has left.
    TPdfPage* previous = FCanvas->HasPage() ? FCanvas->Page() : nullptr;
    TPdfPage* page = CreatePage();
    FCanvas->SetPage(page);
    // Applies during a direct save only; otherwise all pages stay in memory until the file is
    // written.
    if (fSaveToStreamWriter && previous) RetirePage(previous);
    return page;
}

// Makes the page through the class set by SetPageClass and enters it in the registry, fRawPages
// and the page tree, with empty resources and an empty content stream. The canvas is not touched;
// AddPage does that.
TPdfPage* TPdfDocument::CreatePage() {
    if (!FCurrentPages) throw EPdfInvalidOperation("AddPage: the document has no page tree");
    TPdfPage* page = fTPdfPageClass(this);
    FXref->AddObject(page);
    fRawPages.push_back(page);
    AppendKid(FCurrentPages, page);
    page->AddItem("Type", "Page");
    page->AddItem("Parent", FCurrentPages);
    auto resources = std::make_unique<TPdfDictionary>(FXref.get());
    resources->AddItem("Font", std::make_unique<TPdfDictionary>(FXref.get()));
    resources->AddItem("XObject", std::make_unique<TPdfDictionary>(FXref.get()));
    resources->AddItem("ProcSet", TPdfArray::CreateNames(FXref.get(), {"PDF", "Text", "ImageC"}));
    page->AddItem("Resources", std::move(resources));
    page->AddItem("Contents", new TPdfStream(this));
    return page;
}

void TPdfDocument::SetDefaultPageWidth(uint32_t v) {
    Settle();
    FDefaultPageWidth = v;
    // The size no longer has to match a table row, so the named paper size is dropped.
    FDefaultPaperSize = TPDFPaperSize::psUserDefined;
}

void TPdfDocument::SetDefaultPageHeight(uint32_t v) {
    Settle();
    FDefaultPageHeight = v;
    FDefaultPaperSize = TPDFPaperSize::psUserDefined;
}

void TPdfDocument::SetDefaultPageLandscape(bool v) {
    Settle();
    // Swaps the sides only when the orientation differs: 595 x 842 becomes 842 x 595 for true, and
    // a second call with true changes nothing. The named paper size is kept.
    if (v != DefaultPageLandscape()) std::swap(FDefaultPageWidth, FDefaultPageHeight);
}

void TPdfDocument::SetDefaultPaperSize(TPDFPaperSize v) {
    Settle();
    FDefaultPaperSize = v;
    // Keeps the current width and height. A named size replaces both with portrait values, which
    // also undoes landscape.
    if (v == TPDFPaperSize::psUserDefined) return;
    FDefaultPageWidth = kPaperSizes[int(v)].Width;
    FDefaultPageHeight = kPaperSizes[int(v)].Height;
}

std::string TPdfDocument::FontFallBackName() const {
    Settle();
    // Until the installed families are listed, the name found at construction is returned, so
    // asking for it does not force the listing. The acquire load makes the list and index visible
    // once the flag is seen set.
    if (!fInstalledFontsReady.load(std::memory_order_acquire)) return fFontFallBackEarlyName;
    return fFontFallBackIndex < 0 ? std::string() : FTrueTypeFonts[size_t(fFontFallBackIndex)];
}

int TPdfDocument::FontFallBackIndex() const {
    // Asked for every character a replay writes: no wait once known.
    if (!fInstalledFontsReady.load(std::memory_order_acquire)) EnsureInstalledFonts();
    return fFontFallBackIndex;
}

void TPdfDocument::SetFontFallBackName(const std::string& name) {
    Settle();
    // An unknown family gives -1, for which FontFallBackName returns an empty name once the list
    // is ready.
    fFontFallBackIndex = GetTrueTypeFontIndex(name);
    UpdateDCFallback();
}

std::set<char32_t> TPdfDocument::MissingCharacters() const {
    // A replay on a worker adds to them until it ends.
    Settle();
    return fMissingCharacters;
}

void TPdfDocument::SetUseFontFallBack(bool v) {
    Settle();
    fUseFontFallBack = v;
    UpdateDCFallback();
}

void TPdfDocument::SetTextLanguage(std::u16string_view language) {
    Settle();
    fTextLanguage = std::u16string(language);
    UpdateDCFallback();
}

void TPdfDocument::UpdateDCFallback() {
    // Both contexts get the same settings so that measuring and drawing agree on substitute fonts.
    // The font context is null until SeparateFontContext has run.
    for (TDeviceContext* dc : {FDC.get(), fFontDC.get()}) {
        if (!dc) continue;
        dc->SetFontFallback(fUseFontFallBack);
        dc->SetTextLanguage(Utf16ToUtf8(fTextLanguage));
        dc->SetFallbackFamily(Utf8ToUtf16(FontFallBackName()));
    }
}

bool TPdfDocument::GeneratePDF15File() const {
    Settle();
    // True for 1.6 as well; SaveToStreamDirectEnd uses this to choose a cross-reference stream
    // over a table.
    return fFileFormat == TPdfFileFormat::pdf15 || fFileFormat == TPdfFileFormat::pdf16;
}

void TPdfDocument::SetFileFormat(TPdfFileFormat v) {
    Settle();
    // Relies on the enum running from oldest to newest format.
    if (v > fFileFormat) fFileFormat = v;
}

// --- saving ---------------------------------------------------------------

void TPdfDocument::SetThreadCount(int n) {
    Settle();
    if (n < 0) throw EPdfInvalidOperation("SetThreadCount");
    if (n == 0) n = ProcessorCount();
    // Keeps at least one thread even if the processor count came back as 0.
    fThreadCount = std::max(n, 1);
}

bool TPdfDocument::SaveToFile(const std::string& fileName) {
    Settle();
    // Written beside the target, renamed over it only once complete.
    const std::string quoted = "\"" + fileName + "\"";
    // Cleared up front, so a successful save leaves it empty.
    fLastError.clear();
    std::unique_ptr<TReplacingFile> file;
    try {
        file = std::make_unique<TReplacingFile>(fileName);
    } catch (const std::exception& e) {
        fLastError = std::string("SaveToFile: ") + e.what();
        return false;
    }
    try {
        {
            // The inner block ends the stream's life before Commit renames the file. An exception
            // on the way skips Commit, so an existing target keeps its content.
            TFileStream stream(file->TempPath(), TFileMode::fmCreate);
            SaveToStream(stream, 0);
            stream.Close();
        }
        file->Commit();
        return true;
    } catch (const std::exception& e) {
        fLastError = "SaveToFile: cannot write " + quoted + ": " + e.what();
        return false;
    } catch (...) {
        fLastError = "SaveToFile: cannot write " + quoted + ": unknown error";
        return false;
    }
}

void TPdfDocument::SaveToStream(TStream& stream, TDateTime forceModDate) {
    Settle();
    // The result is dropped; the call is there for the page check. If it raises, the document has
    // not yet been marked as saved.
    FCanvas->Page();
    SaveToStreamDirectBegin(stream, forceModDate);
    SaveToStreamDirectEnd();
}

void TPdfDocument::WriteHeader(TPdfWrite& W) {
    switch (fFileFormat) {
        case TPdfFileFormat::pdf13: W.Add("%PDF-1.3\n"); break;
        // The second line is a comment of four bytes above 127, which marks the file as binary for
        // tools that would otherwise treat it as text.
        case TPdfFileFormat::pdf14: W.Add("%PDF-1.4\n%\xE4\xE5\xE6\xF0\n"); break;
        case TPdfFileFormat::pdf15: W.Add("%PDF-1.5\n%\xF1\xF2\xF3\xF4\n"); break;
        case TPdfFileFormat::pdf16: W.Add("%PDF-1.6\n%\xF5\xF6\xF7\xF8\n"); break;
    }
}

void TPdfDocument::SaveToStreamDirectBegin(TStream& stream, TDateTime forceModDate) {
    Settle();
    // Both refusals come before any change, so a rejected call does not disturb a save in
    // progress.
    if (fSaveToStreamWriter)
        throw EPdfInvalidOperation("SaveToStreamDirectBegin: a direct save is already in progress");
    if (fSaved)
        throw EPdfInvalidOperation(
            "SaveToStreamDirectBegin: the document was saved already and can be written only once");
    // A forced date of 0 means the current time.
    Info()->SetModDate(forceModDate != 0 ? forceModDate : Now());
    FRoot->PrepareOpenAction();
    if (PdfAProfile().WritesArchivalParts() && FMetaData) WriteXmpPacket();
    fSaveToStreamWriter = std::make_unique<TPdfWrite>(this, &stream);
    // Fixed for the whole save; a later SetThreadCount does not affect it.
    fSaveThreadCount = fThreadCount;
    fWriteQueue = std::make_unique<TPdfWriteQueue>(*fSaveToStreamWriter, fSaveThreadCount);
    // With a pool, the installed families are listed in the background while the caller draws.
    if (TThreadPool* pool = fWriteQueue->Pool()) StartInstalledFonts(*pool);
    // Set before the header goes out, so a save that fails from here on still counts as the
    // document's one save.
    fSaved = true;
    WriteHeader(*fSaveToStreamWriter);
}

void TPdfDocument::WriteUnwritten(TPdfWriteQueue& queue, const TPdfStream* except) {
    // Entry 0 heads the list of free objects and has no object to write.
    for (int i = 1; i < FXref->ItemCount(); ++i) {
        TPdfXrefEntry* e = FXref->Items(i);
        TPdfObject* obj = e->Value();
        // Skips what is already in the file (offset above 0), empty entries, the excepted stream,
        // and objects the queue holds already, which would otherwise be written twice.
        if (e->ByteOffset() > 0 || !obj || obj == except || queue.Holds(i)) continue;
        queue.AddLast(e);
    }
    queue.WriteAll();
}

void TPdfDocument::SaveToStreamDirectPageFlush(bool flushCurrentPageNow) {
    Settle();
    if (!fSaveToStreamWriter || !FCanvas->HasPage())
        throw EPdfInvalidOperation("SaveToStreamDirectPageFlush: no direct save in progress, or no page");
    // Makes the current page's content stream eligible for this flush instead of leaving it for
    // the end.
    if (flushCurrentPageNow) FCanvas->Page()->ForceSaveNow();
    FlushFinalObjects(FCanvas->Page());
}

void TPdfDocument::SaveToStreamDirectEnd() {
    Settle();
    if (!fSaveToStreamWriter) throw EPdfInvalidOperation("SaveToStreamDirectEnd: no direct save in progress");
    // The writer is released whatever happens.
    std::unique_ptr<TPdfWrite> writer = std::move(fSaveToStreamWriter);
    std::unique_ptr<TPdfWriteQueue> queue = std::move(fWriteQueue);
    TPdfWrite& W = *writer;
    // Outlines and fonts are completed first, since both may still change or add objects that the
    // steps below must write.
    if (FUseOutlines && FOutlineRoot) FOutlineRoot->Save();
    if (TThreadPool* pool = queue->Pool()) StartFontPrograms(*pool);
    // By index: completing a font may register another one.
    for (size_t i = 0; i < FFontList.size(); ++i)
        if (FFontList[i]->TrueTypeFontsIndex() != 0) FFontList[i]->PrepareForSaving();
    // The object stream packs what is not written yet.
    queue->WriteAll();
    // Below 1.5 this is skipped and CrossReference() is null, which selects the classic table
    // further down.
    if (GeneratePDF15File()) FTrailer->ToCrossReference(this);
    TPdfStream* xrefStream = FTrailer->CrossReference();
    // The cross-reference stream is held back because it lists the offsets of all the other
    // objects.
    WriteUnwritten(*queue, xrefStream);
    // Taken after the last ordinary object and before the table or stream, so it is exactly where
    // the cross-reference data starts.
    FTrailer->SetXrefAddress(W.Position());
    if (xrefStream) {
        // The stream has an entry for itself too, and its offset is known only now, just before it
        // is written.
        for (int i = 1; i < FXref->ItemCount(); ++i)
            if (FXref->Items(i)->Value() == xrefStream) FXref->Items(i)->SetByteOffset(W.Position());
    } else {
        FXref->WriteTo(W);
    }
    // The count includes entry 0, so it is the highest object number plus one: objects 1 to 9 give
    // a Size of 10.
    FTrailer->Attributes()->PdfNumberByName("Size")->SetValue(FXref->ItemCount());
    FTrailer->WriteTo(W);
    W.Save();
}

}  // namespace qel
