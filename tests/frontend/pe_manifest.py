"""The application manifest embedded in a Windows executable: the resource of
type RT_MANIFEST (24) and id 1, the one the loader reads at process start."""
import struct

RT_MANIFEST = 24
PROCESS_MANIFEST_ID = 1


def is_64_bit(path):
    """True for a PE32+ executable (the 64-bit build)."""
    with open(path, 'rb') as source:
        data = source.read(4096)
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    return struct.unpack_from('<H', data, pe + 24)[0] == 0x20B


def _sections(data):
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        raise ValueError('not a PE file')
    count, optional_size = struct.unpack_from('<H12xH', data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from('<H', data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    resource_rva = struct.unpack_from('<I', data, directories + 2 * 8)[0]
    table = optional + optional_size
    sections = [struct.unpack_from('<8xIIII', data, table + 40 * i) for i in range(count)]
    return resource_rva, sections  # (virtual size, rva, raw size, raw offset)


def _offset(sections, rva):
    for size, start, raw_size, raw in sections:
        if start <= rva < start + max(size, raw_size):
            return raw + rva - start
    raise ValueError('RVA %#x outside every section' % rva)


def _entries(data, base, directory):
    named, numbered = struct.unpack_from('<12xHH', data, base + directory)
    for i in range(named + numbered):
        ident, target = struct.unpack_from('<II', data, base + directory + 16 + 8 * i)
        yield ident, target


def process_manifest(path):
    """The manifest text, or None when the executable carries none."""
    with open(path, 'rb') as source:
        data = source.read()
    resource_rva, sections = _sections(data)
    if resource_rva == 0:
        return None
    base = _offset(sections, resource_rva)
    for kind, by_name in _entries(data, base, 0):
        if kind != RT_MANIFEST:
            continue
        for ident, by_language in _entries(data, base, by_name & 0x7FFFFFFF):
            if ident != PROCESS_MANIFEST_ID:
                continue
            for _, leaf in _entries(data, base, by_language & 0x7FFFFFFF):
                rva, size = struct.unpack_from('<II', data, base + leaf)
                start = _offset(sections, rva)
                return data[start:start + size].decode('utf-8')
    return None
