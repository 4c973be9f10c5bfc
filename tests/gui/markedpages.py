"""PDFs whose first page ends with a pure red marker, drawn after the rest of that page, so that the
marker on screen tells that the whole first page was drawn (screenwatch.py looks for it)."""

import random

from guitest import pdf_of_objects


def marked_text_pdf(pages=4):
    """Letter pages with a heading and 40 lines of Helvetica text each; page 1 ends with a red box
    of 140 x 40 points near its top."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"]
    kids = []
    for n in range(1, pages + 1):
        lines = [b"BT /F2 20 Tf 72 740 Td (Chapter %d: Start-up measures) Tj ET" % n]
        for i in range(40):
            lines.append(b"BT /F1 10 Tf 72 %d Td (Line %d of page %d: the quick brown fox jumps over the lazy dog "
                         b"while the program opens its file.) Tj ET" % (700 - i * 15, i + 1, n))
        if n == 1:
            lines.append(b"1 0 0 rg 400 735 140 40 re f")
        content = b"\n".join(lines)
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>" % len(objects))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    return pdf_of_objects(objects)


def marked_image_pdf(pages, side=900):
    """Letter pages each filled by one side x side uncompressed RGB image of grainy colour (every
    page's differs) whose middle third is a pure red square: the image is the page's marker."""
    rng = random.Random(47)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    third = side // 3
    red_row = b"\xff\x00\x00" * third
    for _ in range(pages):
        rows = []
        for y in range(side):
            row = bytearray(rng.randbytes(side * 3))
            if third <= y < 2 * third:
                row[third * 3:2 * third * 3] = red_row
            rows.append(bytes(row))
        data = b"".join(rows)
        objects.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                       b"/BitsPerComponent 8 /Length %d >>\nstream\n" % (side, side, len(data)) + data + b"\nendstream")
        image = len(objects)
        content = b"q 576 0 0 576 18 108 cm /Im0 Do Q"
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (len(objects), image))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    return pdf_of_objects(objects, b"1.7")
