// TPdfDictionaryWrapper: an object that stands for one dictionary.
#pragma once

#include "pdf/file/PdfDictionary.h"
#include "platform/sys/SysUtils.h"

namespace qel {

class TPdfDictionaryWrapper : public TPersistent {
public:
    TPdfDictionary* Data() const { return FData; }
    // Stores the dictionary and marks it to be written at the end.
    void SetData(TPdfDictionary* data) {
        FData = data;
        if (data) data->SetSaveAtTheEnd(true);
    }

protected:
    TPdfDictionary* FData = nullptr;  // owned by the registry
};

}  // namespace qel
