#!/usr/bin/python3
"""Writes the small TrueType fonts that the text tests read, next to this script (fonts.conf.in, filled
in by the build, shows only them to fontconfig).

usage: tests/fonts/make_fonts.py   (Debian's python3-fonttools)

Every face has 1000 units per em, ascent 800, descent 200, no line gap, a strikethrough of 100 units
at 300, and the same glyphs:
  "A"  a box from (100, 0) to (900, 800), advance 1000, vertical advance 1000 with its top 100 units
       below the vertical origin (VORG 900)
  "V"  a horizontal bar (0, 350)-(1000, 450) whose 'vert' form is a vertical bar (450, -100)-(550, 800)
  "C"  a colour glyph: the box in palette colour 0 (red) under a bar (300, 300)-(700, 500) in colour 1
       (blue); its plain outline is the box
  "S"  an SVG colour glyph: a green box (100, 0)-(500, 800) beside a blue one (500, 0)-(900, 800), in a
       document that also holds a red square outside the glyph's element; its plain outline is the box
  " "  empty, advance 500
English-Regular.ttf has no vertical metrics and stores its SVG document gzip-compressed. The faces differ in their names, weight, width and style
(FACES below). The fonts are committed; run the script again only when the table changes.

postscript/ holds Type 1 copies of the family (POSTSCRIPT_FACES): only "A" and " ", no name records, the
family and weight in words as PostScript states them. fontconfig is told to pass them by; the tests that
want them name their files.
"""

import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import otTables
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.S_V_G_ import SVGDocument
from fontTools.colorLib.builder import buildCOLR, buildCPAL
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.misc.psCharStrings import T1CharString
from fontTools import t1Lib

HERE = os.path.dirname(os.path.abspath(__file__))
ENGLISH = 0x409
JAPANESE = 0x411

# file, typographic family {language: name} (None: the legacy family), legacy family {language: name},
# subfamily, OS/2 weight, OS/2 width, italic
FACES = [
    ("Test-Light.ttf", {ENGLISH: "Zelto Test"}, {ENGLISH: "Zelto Test Light"}, "Light", 300, 5, False),
    ("Test-Regular.ttf", {ENGLISH: "Zelto Test"}, {ENGLISH: "Zelto Test"}, "Regular", 400, 5, False),
    ("Test-Italic.ttf", {ENGLISH: "Zelto Test"}, {ENGLISH: "Zelto Test"}, "Italic", 400, 5, True),
    ("Test-Bold.ttf", {ENGLISH: "Zelto Test"}, {ENGLISH: "Zelto Test Bold"}, "Bold", 700, 5, False),
    ("Test-Black.ttf", {ENGLISH: "Zelto Test"}, {ENGLISH: "Zelto Test Black"}, "Black", 900, 5, False),
    ("Test-Condensed.ttf", {ENGLISH: "Zelto Test"}, {ENGLISH: "Zelto Test Condensed"}, "Condensed", 400, 3,
     False),
    # Two upright faces under one legacy name: the first registered wins.
    ("Pair-Regular.ttf", None, {ENGLISH: "Zelto Pair"}, "Regular", 400, 5, False),
    ("Pair-SemiBold.ttf", {ENGLISH: "Zelto Pair"}, {ENGLISH: "Zelto Pair"}, "SemiBold", 600, 5, False),
    # Only an italic face: never registered.
    ("Slant-Italic.ttf", None, {ENGLISH: "Zelto Slant"}, "Italic", 400, 5, True),
    # Named in English only.
    ("English-Regular.ttf", None, {ENGLISH: "Zelto English"}, "Regular", 400, 5, False),
    # Named in English and in Japanese.
    ("Kana-Regular.ttf", None, {ENGLISH: "Zelto Kana", JAPANESE: "ゼルト仮名"}, "Regular", 400, 5, False),
    # Named in Japanese only.
    ("Only-Regular.ttf", None, {JAPANESE: "ゼルト専用"}, "Regular", 400, 5, False),
    # Without a legacy family name: the typographic one serves.
    ("Typo-Regular.ttf", {ENGLISH: "Zelto Typo"}, {}, "Regular", 400, 5, False),
]

# file, family, weight: Type 1 faces in postscript/.
POSTSCRIPT_FACES = [
    ("Test-Book.pfb", "Zelto Test", "Book"),
    ("Test-DemiBold.pfb", "Zelto Test", "Demi Bold"),
]

# Faces whose SVG document is stored gzip-compressed, as the table allows.
GZIP_SVG = {"English-Regular.ttf"}

# Faces without vertical metrics, which readers make up.
NO_VERTICAL = {"English-Regular.ttf"}

BOX = [(100, 0), (900, 0), (900, 800), (100, 800)]
BAR_H = [(0, 350), (1000, 350), (1000, 450), (0, 450)]
BAR_V = [(450, -100), (550, -100), (550, 800), (450, 800)]
INNER = [(300, 300), (700, 300), (700, 500), (300, 500)]


def glyph(*contours):
    pen = TTGlyphPen(None)
    for contour in contours:
        # TrueType outlines run clockwise.
        points = list(reversed(contour))
        pen.moveTo(points[0])
        for point in points[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.glyph()


def names_table(font, typographic, legacy, subfamily):
    name = newTable("name")
    name.names = []
    for language, text in legacy.items():
        name.setName(text, 1, 3, 1, language)
        name.setName(subfamily if subfamily in ("Regular", "Italic", "Bold") else "Regular", 2, 3, 1, language)
        name.setName(text + " " + subfamily, 4, 3, 1, language)
        name.setName((text + "-" + subfamily).replace(" ", ""), 6, 3, 1, language)
    for language, text in (typographic or {}).items():
        name.setName(text, 16, 3, 1, language)
        name.setName(subfamily, 17, 3, 1, language)
        if not legacy:
            name.setName(text + " " + subfamily, 4, 3, 1, language)
            name.setName((text + "-" + subfamily).replace(" ", ""), 6, 3, 1, language)
    font["name"] = name


def svg_table(glyph_id, compressed):
    # SVG's y runs down: the baseline is y 0, the em's top y -800.
    document = ('<svg xmlns="http://www.w3.org/2000/svg">'
                '<rect id="other" x="0" y="-1000" width="1000" height="1000" fill="#ff0000"/>'
                f'<g id="glyph{glyph_id}">'
                '<rect x="100" y="-800" width="400" height="800" fill="#00ff00"/>'
                '<rect x="500" y="-800" width="400" height="800" fill="#0000ff"/>'
                '</g></svg>')
    table = newTable("SVG ")
    table.docList = [SVGDocument(document, glyph_id, glyph_id, compressed)]
    return table


def build(file, typographic, legacy, subfamily, weight, width, italic):
    order = [".notdef", "space", "box", "barH", "barV", "colour", "inner", "svg"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", ord("A"): "box", ord("V"): "barH", ord("C"): "colour", ord("S"): "svg"})
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({".notdef": glyph(BOX), "space": empty, "box": glyph(BOX), "barH": glyph(BAR_H),
                  "barV": glyph(BAR_V), "colour": glyph(BOX), "inner": glyph(INNER), "svg": glyph(BOX)})
    advances = {g: (1000, 0) for g in order}
    advances["space"] = (500, 0)
    fb.setupHorizontalMetrics({g: (advances[g][0], fb.font["glyf"][g].xMin if hasattr(fb.font["glyf"][g], "xMin") else 0)
                               for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200, lineGap=0)
    if file not in NO_VERTICAL:
        fb.setupVerticalMetrics({g: (1000, 900 - getattr(fb.font["glyf"][g], "yMax", 900)) for g in order})
        fb.setupVerticalHeader(ascent=500, descent=-500, lineGap=0)
        fb.setupVerticalOrigins({}, defaultVerticalOrigin=900)
    selection = 0x01 if italic else 0x40
    fb.setupOS2(usWeightClass=weight, usWidthClass=width, fsSelection=selection, sTypoAscender=800,
                sTypoDescender=-200, sTypoLineGap=0, usWinAscent=800, usWinDescent=200,
                yStrikeoutPosition=300, yStrikeoutSize=100, achVendID="ZLTO")
    fb.setupPost(italicAngle=-12 if italic else 0)
    fb.font["head"].macStyle = (0x02 if italic else 0) | (0x01 if weight >= 700 else 0)
    names_table(fb.font, typographic, legacy, subfamily)
    fb.font["COLR"] = buildCOLR({"colour": [("box", 0), ("inner", 1)]})
    fb.font["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0)]])
    fb.font["SVG "] = svg_table(order.index("svg"), file in GZIP_SVG)
    addOpenTypeFeaturesFromString(fb.font, "feature vert { sub barH by barV; } vert;")
    fb.save(os.path.join(HERE, file))


def type1_charstring(width, box=False):
    program = [0, width, "hsbw"]
    if box:
        # The box from (100, 0), counter-clockwise.
        program = [100, width, "hsbw", 0, 0, "rmoveto", 800, 0, "rlineto", 0, 800, "rlineto", -800, 0,
                   "rlineto", "closepath"]
    return T1CharString(program=program + ["endchar"])


def build_type1(file, family, weight):
    font = object.__new__(t1Lib.T1Font)
    font.encoding = "ascii"
    font.font = {
        "FontInfo": {"version": "001.000", "FullName": family + " " + weight, "FamilyName": family,
                     "Weight": weight, "ItalicAngle": 0, "isFixedPitch": False, "UnderlinePosition": -100,
                     "UnderlineThickness": 50},
        "FontName": (family + "-" + weight).replace(" ", ""),
        "Encoding": StandardEncoding,
        "PaintType": 0,
        "FontType": 1,
        "FontMatrix": [0.001, 0, 0, 0.001, 0, 0],
        "FontBBox": [0, -200, 1000, 800],
        "Private": {"RD": t1Lib.RD_value, "ND": t1Lib.ND_value, "NP": t1Lib.PD_value, "MinFeature": [16, 16],
                    "password": 5839, "BlueValues": [], "lenIV": 4, "Subrs": []},
        "CharStrings": {".notdef": type1_charstring(1000), "space": type1_charstring(500),
                        "A": type1_charstring(1000, True)},
    }
    folder = os.path.join(HERE, "postscript")
    os.makedirs(folder, exist_ok=True)
    font.saveAs(os.path.join(folder, file), "PFB")


def main():
    # Fixed timestamps, so that the same table writes the same files.
    os.environ["SOURCE_DATE_EPOCH"] = "0"
    for face in FACES:
        build(*face)
    for face in POSTSCRIPT_FACES:
        build_type1(*face)


if __name__ == "__main__":
    main()
