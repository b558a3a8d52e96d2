#!/usr/bin/env python3
"""pdfacheck: checks a file against the rules of PDF/A-1b that can be read
from its objects, through qpdf's JSON form of the file.

    pdfacheck.py FILE.pdf

Prints one line per fault ("rule: detail") and exits with 1 when there is
any, 0 (printing "ok") when there is none, 2 when the file cannot be read.
"""
import base64
import datetime
import json
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

NS = {
    "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
    "dc": "http://purl.org/dc/elements/1.1/",
    "xmp": "http://ns.adobe.com/xap/1.0/",
    "pdf": "http://ns.adobe.com/pdf/1.3/",
    "pdfaid": "http://www.aiim.org/pdfa/ns/id/",
}
FORBIDDEN_ACTIONS = {"/JavaScript", "/Launch", "/Sound", "/Movie", "/ResetForm", "/ImportData"}
ANNOT_SUBTYPES = {"/Text", "/Link", "/FreeText", "/Line", "/Square", "/Circle", "/Polygon",
                  "/PolyLine", "/Highlight", "/Underline", "/Squiggly", "/StrikeOut", "/Stamp",
                  "/Caret", "/Ink", "/Popup", "/FileAttachment", "/Widget", "/PrinterMark",
                  "/TrapNet", "/Sound", "/Movie", "/Screen", "/3D"}


class Checker:
    def __init__(self, path):
        self.path = path
        self.faults = []
        out = subprocess.run(["qpdf", "--json", "--json-stream-data=inline",
                              "--decode-level=none", path],
                             capture_output=True)
        if out.returncode not in (0, 3):
            raise RuntimeError(out.stderr.decode(errors="replace").strip() or "qpdf failed")
        doc = json.loads(out.stdout)
        self.header = doc["qpdf"][0]
        self.objects = doc["qpdf"][1]
        with open(path, "rb") as f:
            self.head = f.read(16)
        enc = subprocess.run(["qpdf", "--is-encrypted", path], capture_output=True)
        self.encrypted = enc.returncode == 0

    def fault(self, rule, detail):
        self.faults.append(f"{rule}: {detail}")

    # Objects: "obj:N G R" -> {"value": v} or {"stream": {"dict": d, "data": b64}}.
    def get(self, ref):
        if isinstance(ref, str) and ref.endswith(" R"):
            o = self.objects.get("obj:" + ref)
            if o is None:
                return None
            return o["value"] if "value" in o else o["stream"]["dict"]
        return ref

    def stream_data(self, ref):
        o = self.objects.get("obj:" + ref) if isinstance(ref, str) else None
        if not o or "stream" not in o or "data" not in o["stream"]:
            return None
        data = base64.b64decode(o["stream"]["data"])
        filters = o["stream"]["dict"].get("/Filter", [])
        filters = filters if isinstance(filters, list) else [filters]
        for f in filters:
            if f != "/FlateDecode":
                return None
            try:
                data = zlib.decompress(data)
            except zlib.error:
                return None
        return data

    def is_stream(self, ref):
        o = self.objects.get("obj:" + ref) if isinstance(ref, str) else None
        return bool(o and "stream" in o)

    def all_dicts(self):
        """Every dictionary in the file with its object's key, direct ones included."""
        def walk(v, key):
            if isinstance(v, dict):
                yield key, v
                for x in v.values():
                    yield from walk(x, key)
            elif isinstance(v, list):
                for x in v:
                    yield from walk(x, key)
        for key, o in self.objects.items():
            if not key.startswith("obj:"):
                continue
            yield from walk(o["value"] if "value" in o else o["stream"]["dict"], key)

    def text(self, v):
        v = self.get(v)
        if isinstance(v, str) and v.startswith("u:"):
            return v[2:]
        if isinstance(v, str) and v.startswith("b:"):
            return bytes.fromhex(v[2:]).decode("latin-1")
        return None

    def run(self):
        self.check_file()
        trailer = self.objects.get("trailer", {}).get("value", {})
        root = self.get(trailer.get("/Root")) or {}
        self.check_catalog(root)
        self.check_objects()
        self.check_fonts()
        self.check_metadata(root, self.get(trailer.get("/Info")) or {})
        return self.faults

    def check_file(self):
        m = re.match(rb"%PDF-1\.(\d)", self.head)
        if not m or int(m.group(1)) > 4:
            self.fault("version", f"header {self.head[:8]!r} is not PDF 1.0 to 1.4")
        trailer = self.objects.get("trailer", {}).get("value", {})
        ids = self.get(trailer.get("/ID"))
        if not isinstance(ids, list) or len(ids) != 2:
            self.fault("trailer", "no /ID of two strings")
        if self.encrypted or "/Encrypt" in trailer:
            self.fault("encryption", "the file is encrypted")

    def check_catalog(self, root):
        intents = self.get(root.get("/OutputIntents"))
        found = False
        for i in intents if isinstance(intents, list) else []:
            d = self.get(i) or {}
            if d.get("/S") == "/GTS_PDFA1":
                found = True
                prof = d.get("/DestOutputProfile")
                if not self.is_stream(prof):
                    self.fault("output intent", "GTS_PDFA1 intent without a DestOutputProfile stream")
                elif not isinstance(self.get(prof).get("/N"), int):
                    self.fault("output intent", "the profile has no /N")
        if not found:
            self.fault("output intent", "no /GTS_PDFA1 output intent")
        names = self.get(root.get("/Names")) or {}
        if "/EmbeddedFiles" in names:
            self.fault("embedded files", "the name tree /EmbeddedFiles is present")
        if "/JavaScript" in names:
            self.fault("actions", "document JavaScript")
        if "/AA" in root:
            self.fault("actions", "additional actions in the catalog")
        if "/OCProperties" in root:
            self.fault("optional content", "the catalog has /OCProperties")
        mark = self.get(root.get("/MarkInfo")) or {}
        if mark.get("/Marked") is True:
            tree = self.get(root.get("/StructTreeRoot")) or {}
            if not tree.get("/K"):
                self.fault("structure", "/MarkInfo claims a tagged file while the structure tree is empty")

    def check_objects(self):
        for key, d in self.all_dicts():
            where = key[4:]
            filters = d.get("/Filter")
            filters = filters if isinstance(filters, list) else [filters]
            if "/LZWDecode" in filters:
                self.fault("filters", f"LZWDecode in {where}")
            smask = d.get("/SMask")
            if smask is not None and smask != "/None":
                self.fault("transparency", f"soft mask in {where}")
            group = self.get(d.get("/Group"))
            if isinstance(group, dict) and group.get("/S") == "/Transparency":
                self.fault("transparency", f"transparency group in {where}")
            for alpha in ("/CA", "/ca"):
                if alpha in d and d.get("/Type", "/ExtGState") == "/ExtGState" and d[alpha] != 1:
                    self.fault("transparency", f"{alpha} {d[alpha]} in {where}")
            bm = d.get("/BM")
            if bm is not None and bm not in ("/Normal", "/Compatible", ["/Normal"], ["/Compatible"]):
                self.fault("transparency", f"blend mode {bm} in {where}")
            if d.get("/S") in FORBIDDEN_ACTIONS:
                self.fault("actions", f"{d['/S']} action in {where}")
            if "/JS" in d:
                self.fault("actions", f"JavaScript in {where}")
            if "/EF" in d:
                self.fault("embedded files", f"embedded file in {where}")
            if d.get("/Interpolate") is True:
                self.fault("images", f"/Interpolate true in {where}")
            if "/Alternates" in d or "/OPI" in d:
                self.fault("images", f"alternate or OPI images in {where}")
            if d.get("/Subtype") == "/PS" or "/PS" in d and d.get("/Type") == "/XObject":
                self.fault("postscript", f"PostScript in {where}")
            if d.get("/Type") == "/ExtGState" and "/TR" in d:
                self.fault("transfer", f"transfer function in {where}")
            if d.get("/Type") == "/Annot" or (d.get("/Subtype") in ANNOT_SUBTYPES and "/Rect" in d):
                flags = d.get("/F", 0) if isinstance(d.get("/F", 0), int) else 0
                if d.get("/Subtype") != "/Popup" and (not flags & 4 or flags & (1 | 2 | 32)):
                    self.fault("annotations", f"annotation {where} is not printed (/F {flags})")

    def check_fonts(self):
        for key, o in self.objects.items():
            if not key.startswith("obj:"):
                continue
            d = self.get(key[4:])
            if not isinstance(d, dict) or d.get("/Type") != "/Font":
                continue
            ref = key[4:]
            sub = d.get("/Subtype")
            if sub in ("/Type3", "/Type0"):
                if sub == "/Type0":
                    desc = self.get(d.get("/DescendantFonts"))
                    if not isinstance(desc, list) or len(desc) != 1:
                        self.fault("fonts", f"Type0 font {ref} without one descendant")
                continue
            fd = self.get(d.get("/FontDescriptor"))
            name = d.get("/BaseFont", "?")
            if not isinstance(fd, dict) or not any(k in fd for k in ("/FontFile", "/FontFile2", "/FontFile3")):
                self.fault("fonts", f"font {name} ({ref}) is not embedded")
                continue
            if sub in ("/CIDFontType0", "/CIDFontType2"):
                self.check_cid_font(ref, d, fd)

    def check_cid_font(self, ref, font, fd):
        name = font.get("/BaseFont", "?")
        if font.get("/Subtype") == "/CIDFontType2":
            m = self.get(font.get("/CIDToGIDMap"))
            if m != "/Identity" and not self.is_stream(font.get("/CIDToGIDMap")):
                self.fault("fonts", f"CIDFontType2 {name} has no CIDToGIDMap")
        cidset_ref = fd.get("/CIDSet")
        bits = self.stream_data(cidset_ref) if cidset_ref else None
        if bits is None:
            self.fault("CIDSet", f"CID font {name} ({ref}) has no CIDSet stream")
            return
        listed = {i * 8 + b for i, byte in enumerate(bits) for b in range(8) if byte & (0x80 >> b)}
        used = widths_cids(self.get(font.get("/W")), self.get)
        missing = sorted(used - listed)
        if missing:
            self.fault("CIDSet", f"{name}: CIDs with widths but not in the CIDSet: {missing[:8]}")
        program_ref = fd.get("/FontFile2") or fd.get("/FontFile3")
        program = self.stream_data(program_ref)
        if program is None:
            return
        if "/FontFile2" in fd:
            count, outlined = truetype_glyphs(program)
            present = set(range(count))
            lacking = sorted(outlined - listed)
            if lacking:
                self.fault("CIDSet", f"{name}: glyphs of the program not in the CIDSet: {lacking[:8]}")
        else:
            present = cff_cids(program)
        if present is None:
            self.fault("fonts", f"{name}: the font program cannot be read")
            return
        extra = sorted(listed - present)
        if extra:
            self.fault("CIDSet", f"{name}: CIDSet lists CIDs the program lacks: {extra[:8]}")

    def check_metadata(self, root, info):
        ref = root.get("/Metadata")
        data = self.stream_data(ref) if ref else None
        if data is None:
            self.fault("metadata", "the catalog has no metadata stream")
            return
        if b"<?xpacket begin=" not in data:
            self.fault("metadata", "no xpacket header")
        try:
            xml = ET.fromstring(data[data.find(b"<x:xmpmeta"):data.rfind(b"</x:xmpmeta>") + 12]
                                if b"<x:xmpmeta" in data else data)
        except ET.ParseError as e:
            self.fault("metadata", f"the XMP is not well formed: {e}")
            return
        props = xmp_properties(xml)
        if props.get("pdfaid:part") != "1":
            self.fault("metadata", f"pdfaid:part is {props.get('pdfaid:part')!r}, not 1")
        if props.get("pdfaid:conformance") not in ("B", "A"):
            self.fault("metadata", f"pdfaid:conformance is {props.get('pdfaid:conformance')!r}")
        pairs = [("/Title", "dc:title"), ("/Author", "dc:creator"), ("/Subject", "dc:description"),
                 ("/Keywords", "pdf:Keywords"), ("/Producer", "pdf:Producer"),
                 ("/Creator", "xmp:CreatorTool")]
        for key, prop in pairs:
            value = self.text(info.get(key)) if key in info else None
            if value is not None and value != props.get(prop):
                self.fault("metadata", f"Info {key} {value!r} but XMP {prop} {props.get(prop)!r}")
        for key, prop in (("/CreationDate", "xmp:CreateDate"), ("/ModDate", "xmp:ModifyDate")):
            if key not in info:
                continue
            text = self.text(info[key])
            pdf_date = parse_pdf_date(text or "")
            if pdf_date is None:
                self.fault("dates", f"Info {key} {text!r} is no PDF date")
                continue
            xmp_date = parse_xmp_date(props.get(prop) or "")
            if xmp_date is None:
                self.fault("dates", f"XMP {prop} {props.get(prop)!r} is missing or no date")
            elif as_instant(pdf_date) != as_instant(xmp_date):
                self.fault("dates", f"Info {key} {text} and XMP {prop} {props.get(prop)} differ")


def widths_cids(w, get):
    """The CIDs a /W array gives widths to."""
    cids = set()
    if not isinstance(w, list):
        return cids
    i = 0
    while i < len(w):
        first = get(w[i])
        nxt = get(w[i + 1]) if i + 1 < len(w) else None
        if isinstance(nxt, list):
            cids.update(range(first, first + len(nxt)))
            i += 2
        else:
            last = nxt
            cids.update(range(first, last + 1))
            i += 3
    return cids


def sfnt_tables(data):
    n = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(n):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag.decode("latin-1")] = data[off:off + length]
    return tables


def truetype_glyphs(data):
    """The glyph count of a TrueType program and the glyphs with an outline."""
    try:
        t = sfnt_tables(data)
        count = struct.unpack(">H", t["maxp"][4:6])[0]
        long_offsets = struct.unpack(">h", t["head"][50:52])[0] != 0
        loca = t["loca"]
        if long_offsets:
            offs = struct.unpack(f">{count + 1}I", loca[:4 * (count + 1)])
        else:
            offs = [2 * x for x in struct.unpack(f">{count + 1}H", loca[:2 * (count + 1)])]
        return count, {g for g in range(count) if offs[g + 1] > offs[g]}
    except (KeyError, struct.error):
        return 0, None


def cff_index(data, at):
    count = struct.unpack(">H", data[at:at + 2])[0]
    if count == 0:
        return [], at + 2
    size = data[at + 2]
    offs = [int.from_bytes(data[at + 3 + i * size:at + 3 + (i + 1) * size], "big") for i in range(count + 1)]
    base = at + 2 + 1 + (count + 1) * size - 1
    return [data[base + offs[i]:base + offs[i + 1]] for i in range(count)], base + offs[-1]


def cff_dict(data):
    ops, operands, i = {}, [], 0
    while i < len(data):
        b = data[i]
        if b <= 21:
            op = b
            if b == 12:
                op = 1200 + data[i + 1]
                i += 1
            ops[op] = operands
            operands = []
            i += 1
        elif b == 28:
            operands.append(struct.unpack(">h", data[i + 1:i + 3])[0]); i += 3
        elif b == 29:
            operands.append(struct.unpack(">i", data[i + 1:i + 5])[0]); i += 5
        elif b == 30:
            i += 1
            while i < len(data) and (data[i] & 0x0F) != 0x0F and (data[i] >> 4) != 0x0F:
                i += 1
            i += 1
            operands.append(0)
        elif 32 <= b <= 246:
            operands.append(b - 139); i += 1
        elif 247 <= b <= 250:
            operands.append((b - 247) * 256 + data[i + 1] + 108); i += 2
        elif 251 <= b <= 254:
            operands.append(-(b - 251) * 256 - data[i + 1] - 108); i += 2
        else:
            i += 1
    return ops


def cff_cids(data):
    """The CIDs of a bare CFF program: its charset if CID-keyed, else its glyph ids."""
    try:
        _, at = cff_index(data, data[2])
        tops, at = cff_index(data, at)
        top = cff_dict(tops[0])
        glyphs, _ = cff_index(data, top[17][0])
        n = len(glyphs)
        if 1230 not in top:  # name-keyed: CIDs are glyph ids
            return set(range(n))
        cs = top.get(15, [0])[0]
        cids, fmt, p = {0}, data[cs], cs + 1
        if fmt == 0:
            cids.update(struct.unpack(f">{n - 1}H", data[p:p + 2 * (n - 1)]))
        else:
            size = 1 if fmt == 1 else 2
            while len(cids) < n:
                first = struct.unpack(">H", data[p:p + 2])[0]
                left = int.from_bytes(data[p + 2:p + 2 + size], "big")
                cids.update(range(first, first + left + 1))
                p += 2 + size
        return cids
    except (IndexError, KeyError, struct.error):
        return None


def xmp_properties(xml):
    """Simple properties (attribute or element form) and the first item of arrays."""
    props = {}
    for desc in xml.iter(f"{{{NS['rdf']}}}Description"):
        for attr, value in desc.attrib.items():
            props[short_name(attr)] = value
        for child in desc:
            li = child.find(f".//{{{NS['rdf']}}}li")
            props[short_name(child.tag)] = (li.text if li is not None else child.text) or ""
    return props


def short_name(tag):
    for prefix, uri in NS.items():
        if tag.startswith("{" + uri + "}"):
            return prefix + ":" + tag[len(uri) + 2:]
    return tag


PDF_DATE = re.compile(r"^(?:D:)?(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?"
                      r"(?:(Z)|([+-])(\d{2})'?(?:(\d{2})'?)?|Z(\d{2})'?(\d{2})?'?)?$")


def parse_pdf_date(text):
    m = PDF_DATE.match(text)
    if not m:
        return None
    y, mo, d, h, mi, s = (int(g) if g else dflt for g, dflt in zip(m.groups()[:6], (0, 1, 1, 0, 0, 0)))
    try:
        tz = None
        if m.group(7) or m.group(11) is not None:
            tz = datetime.timezone.utc
        elif m.group(8):
            off = datetime.timedelta(hours=int(m.group(9)), minutes=int(m.group(10) or 0))
            tz = datetime.timezone(off if m.group(8) == "+" else -off)
        return datetime.datetime(y, mo, d, h, mi, s, tzinfo=tz)
    except ValueError:
        return None


def parse_xmp_date(text):
    try:
        return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
    except ValueError:
        return None


def as_instant(d):
    return d if d.tzinfo is None else d.astimezone(datetime.timezone.utc)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        faults = Checker(sys.argv[1]).run()
    except (OSError, RuntimeError, ValueError, KeyError, IndexError) as e:
        print(f"{sys.argv[1]}: cannot be read: {e}", file=sys.stderr)
        return 2
    for f in faults:
        print(f)
    if not faults:
        print("ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
