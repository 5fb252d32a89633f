"""Receipts that look like the screen: a print shows the web fonts, the pictures that
style sheets and inline styles set and the content of shadow roots, all taken from what
the page had loaded. The document is read as the shell made it: the test's own print
scheduler keeps every job's file as it came (a cups-pdf queue would turn its text into
outlines), and poppler's tools read its fonts, text and pixels."""

import struct
import subprocess
import zlib
from pathlib import Path

from shellharness import PrivateScheduler, ShellTestCase, pdf_colors, wait_until

# A backend that keeps each job's document as it came, in the folder its address
# names (keep:/folder), as job-<id>.pdf.
KEEPING_BACKEND = """#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct keep "Unknown" "Keeps every job"'; exit 0; fi
folder="${DEVICE_URI#keep:}"
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$folder/job-$1.part" || exit 1
mv "$folder/job-$1.part" "$folder/job-$1.pdf"
"""

# The colour of each picture of the receipt (tests/e2e/pages/receipt-fidelity.*).
PICTURES = {
    "seal.png": (0xD0, 0x00, 0x00),         # a style sheet's background-image
    "border.png": (0x00, 0xA0, 0x00),       # border-image
    "content.png": (0xD0, 0x00, 0xD0),      # content: url()
    "set.png": (0x00, 0xB0, 0xB0),          # image-set()
    "inline.png": (0xF0, 0x80, 0x00),       # an inline style's background-image
    "list.png": (0x00, 0x00, 0xD0),         # list-style-image
    "svg-image.png": (0x80, 0x80, 0x00),    # SVG <image>
    "later.png": (0xF0, 0xD0, 0x00),        # what the seal becomes after a Print
}
# The pictures are small patches of plain colour, drawn a little sharper.
PICTURE_PATCH = dict(resolution=30, tolerance=30, patch=40)
# The receipt's two web fonts: a @font-face rule and the FontFace API. Each is a
# font of the machine under a name of its own, so the document names it only when
# the web font was used.
FONTS = {"face.ttf": "FaceFontPS", "api-face.ttf": "ApiFacePS"}
FONT_SOURCES = ("/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf",
                "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")


def png(color, size=80):
    """A square PNG of one colour."""
    row = b"\x00" + bytes(color) * size
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * size)) + chunk(b"IEND", b""))


def renamed_font(source, name):
    """The TrueType font file source with a name table of its own: family and
    PostScript name `name`."""
    data = Path(source).read_bytes()
    version, count = struct.unpack(">IH", data[:6])
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = data[offset:offset + length]
    names = {1: name, 2: "Regular", 3: name, 4: name, 6: name}
    strings = b"".join(text.encode("utf-16-be") for text in names.values())
    records, at = b"", 0
    for number, text in names.items():
        size = len(text.encode("utf-16-be"))
        records += struct.pack(">HHHHHH", 3, 1, 0x409, number, size, at)
        at += size
    tables[b"name"] = struct.pack(">HHH", 0, len(names), 6 + len(records)) + records + strings
    head = bytearray(tables[b"head"])
    head[8:12] = b"\0\0\0\0"  # checkSumAdjustment, set below
    tables[b"head"] = bytes(head)

    def checksum(blob):
        blob += b"\0" * (-len(blob) % 4)
        return sum(struct.unpack(f">{len(blob) // 4}I", blob)) & 0xFFFFFFFF

    tags = sorted(tables)
    power = 1 << (len(tags).bit_length() - 1)
    header = struct.pack(">IHHHH", version, len(tags), power * 16, power.bit_length() - 1,
                         len(tags) * 16 - power * 16)
    offset = len(header) + 16 * len(tags)
    directory, body = b"", b""
    for tag in tags:
        blob = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(blob), offset + len(body), len(blob))
        body += blob + b"\0" * (-len(blob) % 4)
    font = bytearray(header + directory + body)
    head_at = struct.unpack(">I", directory[16 * tags.index(b"head") + 8:][:4])[0]
    font[head_at + 8:head_at + 12] = struct.pack(">I", (0xB1B0AFBA - checksum(bytes(font)))
                                                 & 0xFFFFFFFF)
    return bytes(font)


def pdf_fonts(pdf):
    result = subprocess.run(["pdffonts", str(pdf)], capture_output=True, text=True, check=True,
                            timeout=60)
    return result.stdout


def pdf_text(pdf):
    result = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True,
                            text=True, check=True, timeout=60)
    return result.stdout


class ReceiptFidelityTest(ShellTestCase):

    def setUp(self):
        super().setUp()
        made = self.tmp / "made"
        made.mkdir()
        for name, color in PICTURES.items():
            (made / name).write_bytes(png(color))
        source = next((s for s in FONT_SOURCES if Path(s).exists()), None)
        if source is None:
            self.fail(f"none of {FONT_SOURCES}: run scripts/setup.sh")
        for file, name in FONTS.items():
            (made / file).write_bytes(renamed_font(source, name))
        self.server = self.start_server(mounts=[("/tolls/e2e/made", made)])
        # A picture whose server never answers: the page never finishes it.
        self.server.silence(r"/made/pending\.png")
        self.scheduler = PrivateScheduler(self.tmp / "cups")
        backend = self.scheduler.folder / "bin" / "backend" / "keep"
        backend.write_text(KEEPING_BACKEND)
        backend.chmod(0o755)
        self.scheduler.start()
        self.addCleanup(self.scheduler.stop)
        self.kept = self.scheduler.folder / "tmp"  # writable by the backend's user
        env = self.scheduler.env()
        subprocess.run(["lpadmin", "-p", "Keep", "-E", "-v", f"keep:{self.kept}", "-m", "raw",
                        "-o", "media-default=iso_a4_210x297mm"], env=env, check=True,
                       capture_output=True)
        subprocess.run(["lpadmin", "-d", "Keep"], env=env, check=True)
        copy = self.make_copy()
        copy.write_settings(self.server.origin + "/tolls", selector=4)
        self.proc = copy.start(self.display, env={"CUPS_SERVER": str(self.scheduler.socket)})
        self.wait_ready(self.server)
        self.server.forget()
        self.server.send("main", "navigate", url="/tolls/e2e/receipt-fidelity.html")
        self.wait_ready(self.server)
        self.assertEqual("loaded", self.server.wait_event("api-face", 20)["value"])
        self.server.send("main", "settled")
        self.server.wait_event("settled", 20)
        self.server.wait_request(r"/made/pending\.png", 20)

    def documents(self):
        return set(self.kept.glob("job-*.pdf"))

    def print_receipt(self, op="post"):
        """Prints the receipt (op: the page's command that posts Print) and returns the
        document the print system got, checking that the print asked the server for
        none of the receipt's resources again."""
        before = self.documents()
        self.server.forget()
        if op == "post":
            self.server.send("main", "post", msg={"do": "Print", "Print": {}})
        else:
            self.server.send("main", op)
        self.assertEqual("ok", self.server.wait_event("printed", 30)["value"])
        new = wait_until(lambda: self.documents() - before, 30, interval=0.3,
                         what="the kept document")
        document = sorted(new, key=lambda p: p.stat().st_mtime)[-1]
        fetched = [r["path"] for r in self.server.records if "/made/" in r["path"]]
        self.assertEqual([], fetched, "the print fetched the page's resources again")
        return document

    def test_the_receipt_prints_what_the_screen_shows(self):
        document = self.print_receipt()
        fonts, text = pdf_fonts(document), pdf_text(document)
        shown = pdf_colors(document, PICTURES.values(), **PICTURE_PATCH)
        cases = [
            ("@font-face web font", lambda: self.assertIn("FaceFontPS", fonts)),
            ("FontFace API web font", lambda: self.assertIn("ApiFacePS", fonts)),
            ("shadow root's content", lambda: self.assertIn("SHADOW-TEXT", text)),
            ("a slot's content", lambda: self.assertIn("SLOTTED-TEXT", text)),
            ("the web font's text", lambda: self.assertIn("FACEFONT-LINE", text)),
        ]
        for picture in ("seal.png", "border.png", "content.png", "set.png", "inline.png",
                        "list.png", "svg-image.png"):
            cases.append((picture, lambda color=PICTURES[picture]: self.assertIn(color, shown)))
        for point, check in cases:
            with self.subTest(point):
                check()
        self.assertNotIn(PICTURES["later.png"], shown, "a picture the receipt does not show")

    def test_what_the_page_changes_after_asking_never_reaches_the_paper(self):
        document = self.print_receipt("printThenChange")
        self.server.wait_event("changed", 10)
        text = pdf_text(document)
        shown = pdf_colors(document, [PICTURES["seal.png"], PICTURES["later.png"]], **PICTURE_PATCH)
        self.assertIn("SHADOW-TEXT", text)
        self.assertNotIn("LATER-TEXT", text)
        self.assertEqual({PICTURES["seal.png"]}, shown, "the seal as it was when the page asked")
