"""Small PDF files for the front end's runs: a few pages, optionally followed
by many small objects so that a run lasts long enough to be cancelled."""


def write_pdf(path, pages=3, filler_objects=0):
    objects = [b'<< /Type /Catalog /Pages 2 0 R >>']
    kids = ' '.join('%d 0 R' % (3 + i) for i in range(pages))
    objects.append(('<< /Type /Pages /Kids [%s] /Count %d >>' % (kids, pages)).encode())
    for i in range(pages):
        objects.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>')
    for i in range(filler_objects):
        objects.append(('<< /Filler %d >>' % i).encode())
    out = bytearray(b'%PDF-1.4\n')
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    out += b''.join(b'%010d 00000 n \n' % offset for offset in offsets)
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    with open(path, 'wb') as target:
        target.write(out)
