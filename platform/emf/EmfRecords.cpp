#include "platform/emf/EmfRecords.h"

namespace qel {

const char* EmfRecordName(uint32_t type) {
    switch (type) {
        case EMR_HEADER: return "EMR_HEADER";
        case EMR_POLYBEZIER: return "EMR_POLYBEZIER";
        case EMR_POLYGON: return "EMR_POLYGON";
        case EMR_POLYLINE: return "EMR_POLYLINE";
        case EMR_POLYBEZIERTO: return "EMR_POLYBEZIERTO";
        case EMR_POLYLINETO: return "EMR_POLYLINETO";
        case EMR_POLYPOLYLINE: return "EMR_POLYPOLYLINE";
        case EMR_POLYPOLYGON: return "EMR_POLYPOLYGON";
        case EMR_SETWINDOWEXTEX: return "EMR_SETWINDOWEXTEX";
        case EMR_SETWINDOWORGEX: return "EMR_SETWINDOWORGEX";
        case EMR_SETVIEWPORTEXTEX: return "EMR_SETVIEWPORTEXTEX";
        case EMR_SETVIEWPORTORGEX: return "EMR_SETVIEWPORTORGEX";
        case EMR_SETBRUSHORGEX: return "EMR_SETBRUSHORGEX";
        case EMR_EOF: return "EMR_EOF";
        case EMR_SETPIXELV: return "EMR_SETPIXELV";
        case EMR_SETMAPPERFLAGS: return "EMR_SETMAPPERFLAGS";
        case EMR_SETMAPMODE: return "EMR_SETMAPMODE";
        case EMR_SETBKMODE: return "EMR_SETBKMODE";
        case EMR_SETPOLYFILLMODE: return "EMR_SETPOLYFILLMODE";
        case EMR_SETROP2: return "EMR_SETROP2";
        case EMR_SETSTRETCHBLTMODE: return "EMR_SETSTRETCHBLTMODE";
        case EMR_SETTEXTALIGN: return "EMR_SETTEXTALIGN";
        case EMR_SETCOLORADJUSTMENT: return "EMR_SETCOLORADJUSTMENT";
        case EMR_SETTEXTCOLOR: return "EMR_SETTEXTCOLOR";
        case EMR_SETBKCOLOR: return "EMR_SETBKCOLOR";
        case EMR_OFFSETCLIPRGN: return "EMR_OFFSETCLIPRGN";
        case EMR_MOVETOEX: return "EMR_MOVETOEX";
        case EMR_SETMETARGN: return "EMR_SETMETARGN";
        case EMR_EXCLUDECLIPRECT: return "EMR_EXCLUDECLIPRECT";
        case EMR_INTERSECTCLIPRECT: return "EMR_INTERSECTCLIPRECT";
        case EMR_SCALEVIEWPORTEXTEX: return "EMR_SCALEVIEWPORTEXTEX";
        case EMR_SCALEWINDOWEXTEX: return "EMR_SCALEWINDOWEXTEX";
        case EMR_SAVEDC: return "EMR_SAVEDC";
        case EMR_RESTOREDC: return "EMR_RESTOREDC";
        case EMR_SETWORLDTRANSFORM: return "EMR_SETWORLDTRANSFORM";
        case EMR_MODIFYWORLDTRANSFORM: return "EMR_MODIFYWORLDTRANSFORM";
        case EMR_SELECTOBJECT: return "EMR_SELECTOBJECT";
        case EMR_CREATEPEN: return "EMR_CREATEPEN";
        case EMR_CREATEBRUSHINDIRECT: return "EMR_CREATEBRUSHINDIRECT";
        case EMR_DELETEOBJECT: return "EMR_DELETEOBJECT";
        case EMR_ANGLEARC: return "EMR_ANGLEARC";
        case EMR_ELLIPSE: return "EMR_ELLIPSE";
        case EMR_RECTANGLE: return "EMR_RECTANGLE";
        case EMR_ROUNDRECT: return "EMR_ROUNDRECT";
        case EMR_ARC: return "EMR_ARC";
        case EMR_CHORD: return "EMR_CHORD";
        case EMR_PIE: return "EMR_PIE";
        case EMR_SELECTPALETTE: return "EMR_SELECTPALETTE";
        case EMR_CREATEPALETTE: return "EMR_CREATEPALETTE";
        case EMR_SETPALETTEENTRIES: return "EMR_SETPALETTEENTRIES";
        case EMR_RESIZEPALETTE: return "EMR_RESIZEPALETTE";
        case EMR_REALIZEPALETTE: return "EMR_REALIZEPALETTE";
        case EMR_EXTFLOODFILL: return "EMR_EXTFLOODFILL";
        case EMR_LINETO: return "EMR_LINETO";
        case EMR_ARCTO: return "EMR_ARCTO";
        case EMR_POLYDRAW: return "EMR_POLYDRAW";
        case EMR_SETARCDIRECTION: return "EMR_SETARCDIRECTION";
        case EMR_SETMITERLIMIT: return "EMR_SETMITERLIMIT";
        case EMR_BEGINPATH: return "EMR_BEGINPATH";
        case EMR_ENDPATH: return "EMR_ENDPATH";
        case EMR_CLOSEFIGURE: return "EMR_CLOSEFIGURE";
        case EMR_FILLPATH: return "EMR_FILLPATH";
        case EMR_STROKEANDFILLPATH: return "EMR_STROKEANDFILLPATH";
        case EMR_STROKEPATH: return "EMR_STROKEPATH";
        case EMR_FLATTENPATH: return "EMR_FLATTENPATH";
        case EMR_WIDENPATH: return "EMR_WIDENPATH";
        case EMR_SELECTCLIPPATH: return "EMR_SELECTCLIPPATH";
        case EMR_ABORTPATH: return "EMR_ABORTPATH";
        case EMR_GDICOMMENT: return "EMR_GDICOMMENT";
        case EMR_FILLRGN: return "EMR_FILLRGN";
        case EMR_FRAMERGN: return "EMR_FRAMERGN";
        case EMR_INVERTRGN: return "EMR_INVERTRGN";
        case EMR_PAINTRGN: return "EMR_PAINTRGN";
        case EMR_EXTSELECTCLIPRGN: return "EMR_EXTSELECTCLIPRGN";
        case EMR_BITBLT: return "EMR_BITBLT";
        case EMR_STRETCHBLT: return "EMR_STRETCHBLT";
        case EMR_MASKBLT: return "EMR_MASKBLT";
        case EMR_PLGBLT: return "EMR_PLGBLT";
        case EMR_SETDIBITSTODEVICE: return "EMR_SETDIBITSTODEVICE";
        case EMR_STRETCHDIBITS: return "EMR_STRETCHDIBITS";
        case EMR_EXTCREATEFONTINDIRECTW: return "EMR_EXTCREATEFONTINDIRECTW";
        case EMR_EXTTEXTOUTA: return "EMR_EXTTEXTOUTA";
        case EMR_EXTTEXTOUTW: return "EMR_EXTTEXTOUTW";
        case EMR_POLYBEZIER16: return "EMR_POLYBEZIER16";
        case EMR_POLYGON16: return "EMR_POLYGON16";
        case EMR_POLYLINE16: return "EMR_POLYLINE16";
        case EMR_POLYBEZIERTO16: return "EMR_POLYBEZIERTO16";
        case EMR_POLYLINETO16: return "EMR_POLYLINETO16";
        case EMR_POLYPOLYLINE16: return "EMR_POLYPOLYLINE16";
        case EMR_POLYPOLYGON16: return "EMR_POLYPOLYGON16";
        case EMR_POLYDRAW16: return "EMR_POLYDRAW16";
        case EMR_CREATEMONOBRUSH: return "EMR_CREATEMONOBRUSH";
        case EMR_CREATEDIBPATTERNBRUSHPT: return "EMR_CREATEDIBPATTERNBRUSHPT";
        case EMR_EXTCREATEPEN: return "EMR_EXTCREATEPEN";
        case EMR_POLYTEXTOUTA: return "EMR_POLYTEXTOUTA";
        case EMR_POLYTEXTOUTW: return "EMR_POLYTEXTOUTW";
        case EMR_SETICMMODE: return "EMR_SETICMMODE";
        case EMR_CREATECOLORSPACE: return "EMR_CREATECOLORSPACE";
        case EMR_SETCOLORSPACE: return "EMR_SETCOLORSPACE";
        case EMR_DELETECOLORSPACE: return "EMR_DELETECOLORSPACE";
        case EMR_GLSRECORD: return "EMR_GLSRECORD";
        case EMR_GLSBOUNDEDRECORD: return "EMR_GLSBOUNDEDRECORD";
        case EMR_PIXELFORMAT: return "EMR_PIXELFORMAT";
        case EMR_DRAWESCAPE: return "EMR_DRAWESCAPE";
        case EMR_EXTESCAPE: return "EMR_EXTESCAPE";
        case EMR_SMALLTEXTOUT: return "EMR_SMALLTEXTOUT";
        case EMR_FORCEUFIMAPPING: return "EMR_FORCEUFIMAPPING";
        case EMR_NAMEDESCAPE: return "EMR_NAMEDESCAPE";
        case EMR_COLORCORRECTPALETTE: return "EMR_COLORCORRECTPALETTE";
        case EMR_SETICMPROFILEA: return "EMR_SETICMPROFILEA";
        case EMR_SETICMPROFILEW: return "EMR_SETICMPROFILEW";
        case EMR_ALPHABLEND: return "EMR_ALPHABLEND";
        case EMR_SETLAYOUT: return "EMR_SETLAYOUT";
        case EMR_TRANSPARENTBLT: return "EMR_TRANSPARENTBLT";
        case EMR_GRADIENTFILL: return "EMR_GRADIENTFILL";
        case EMR_SETLINKEDUFIS: return "EMR_SETLINKEDUFIS";
        case EMR_SETTEXTJUSTIFICATION: return "EMR_SETTEXTJUSTIFICATION";
        case EMR_COLORMATCHTOTARGETW: return "EMR_COLORMATCHTOTARGETW";
        case EMR_CREATECOLORSPACEW: return "EMR_CREATECOLORSPACEW";
        default: return nullptr;
    }
}

namespace emf {

std::u16string FaceName(const LogFontW& lf) {
    size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n] != 0) ++n;
    return std::u16string(lf.lfFaceName, n);
}

void SetFaceName(LogFontW& lf, std::u16string_view name) {
    size_t n = 0;
    while (n < name.size() && n < LF_FACESIZE - 1 && name[n] != 0) ++n;
    for (size_t i = 0; i < LF_FACESIZE; ++i) lf.lfFaceName[i] = i < n ? name[i] : u'\0';
}

}  // namespace emf
}  // namespace qel
