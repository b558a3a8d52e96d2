// TPdfCanvasReplayPort: what a metafile replay may reach of a canvas beyond
// its public operators: the stream written to, the path tracking of the
// replay mode, the saved-state depth and the form's resources.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "pdf/canvas/PdfCanvas.h"

namespace qel {

class TPdfForm;

class TPdfCanvasReplayPort {
public:
    explicit TPdfCanvasReplayPort(TPdfCanvas* canvas) : fCanvas(canvas) {}

    // The writer of the current content stream, or null without one.
    TPdfWrite* Out() const { return fCanvas->Out(); }
    // The stream the operators go to; a replay collects a path apart by
    // swapping another one in.
    TPdfStream* Contents() const { return fCanvas->FContents; }
    void SetContents(TPdfStream* s) { fCanvas->FContents = s; }
    // Replay mode: a painting operator (or "n") with no path under
    // construction is not written.
    void SetCleanPaths(bool v) { fCanvas->FCleanPaths = v; }
    // A path is under construction.
    bool PathOpen() const { return fCanvas->FPathOpen; }
    void SetPathOpen(bool v) { fCanvas->FPathOpen = v; }
    // Between "BT" and "ET".
    bool InTextObject() const { return fCanvas->fInTextObject; }
    // The "q" levels not yet closed by "Q".
    size_t SavedStates() const { return fCanvas->fStyleStack.size(); }
    // The resources of the form being replayed (null: the page's).
    TPdfDictionary* FormResources() const { return fCanvas->FFormResources; }
    void AddXObjectToResources(std::string_view key) { fCanvas->AddXObjectToResources(key); }
    // Runs draw with the canvas writing into form: its stream, fonts and
    // resources, one unit a point, with page standing in for the page (only
    // its height is read). The canvas's page and state come back
    // afterwards, also when draw raises.
    void DrawIntoForm(TPdfForm& form, TPdfPage& page, const std::function<void()>& draw);

private:
    TPdfCanvas* fCanvas;
};

}  // namespace qel
