#!/usr/bin/env python3
"""Writes the unfriendly archives the restore must refuse.

usage: make_zip.py KIND OUT OUTSIDE_DIR
       make_zip.py bzip2-folder OUT SOURCE_DIR

Every archive starts with two harmless entries (a new purselog.ini and a new
file) so that a restore which unpacks entry by entry before it finds the bad
one would leave visible changes behind.
"""
import bz2
import lzma
import struct
import sys
import warnings
import zipfile
import zlib

kind, out, outside = sys.argv[1], sys.argv[2], sys.argv[3]


def harmless(z):
    z.writestr("purselog.ini", "[FIREBIRD]\nFBData=replaced.fdb\n")
    z.writestr("new.txt", "should never appear\n")


def with_entry(name, data=b"evil\n", attr=None):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        harmless(z)
        zi = zipfile.ZipInfo(name)
        zi.compress_type = zipfile.ZIP_DEFLATED
        if attr is not None:
            zi.create_system = 3
            zi.external_attr = attr << 16
        z.writestr(zi, data)


def raw_zip(entries):
    """entries: (name, method, crc, comp_data, declared_size, local_offset_or_None).
    Writes local headers for entries without an offset, and one central
    directory entry per item."""
    body = bytearray()
    central = bytearray()
    offsets = {}
    for i, (name, method, crc, comp, size, reuse) in enumerate(entries):
        n = name.encode()
        if reuse is None:
            off = len(body)
            body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x21, crc,
                                len(comp), size, len(n), 0) + n + comp
            offsets[i] = off
        else:
            off = offsets[reuse]
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0x21, crc,
                               len(comp), size, len(n), 0, 0, 0, 0, 0, off) + n
    eocd = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(body), 0)
    with open(out, "wb") as f:
        f.write(bytes(body) + bytes(central) + eocd)


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def harmless_raw():
    items = []
    for name, data in (("purselog.ini", b"[FIREBIRD]\nFBData=replaced.fdb\n"), ("new.txt", b"should never appear\n")):
        items.append((name, 8, zlib.crc32(data), deflate(data), len(data), None))
    return items


if kind == "traversal":
    with_entry("../evil.txt")
elif kind == "traversal-nested":
    with_entry("sub/../../evil.txt")
elif kind == "traversal-backslash":
    with_entry("..\\evil.txt")
elif kind == "absolute":
    with_entry(outside + "/evil.txt")
elif kind == "symlink":
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        harmless(z)
        zi = zipfile.ZipInfo("link")
        zi.create_system = 3
        zi.external_attr = 0o120777 << 16
        z.writestr(zi, outside)
        z.writestr("link/evil.txt", "evil\n")
elif kind == "device":
    with_entry("fifo", b"", 0o010644)
elif kind == "bomb-overlap":
    # Many entries sharing one deflated stream of 50 MB of zeros.
    data = bytes(50 * 1024 * 1024)
    comp, crc = deflate(data), zlib.crc32(data)
    items = harmless_raw()
    items.append(("bomb.bin", 8, crc, comp, len(data), None))
    first = len(items) - 1
    for i in range(200):
        items.append(("bomb%03d.bin" % i, 8, crc, comp, len(data), first))
    raw_zip(items)
elif kind == "bomb-lying":
    # The header says 1000 bytes; the stream inflates to 50 MB.
    data = bytes(50 * 1024 * 1024)
    items = harmless_raw()
    items.append(("bomb.bin", 8, zlib.crc32(data[:1000]), deflate(data), 1000, None))
    raw_zip(items)
elif kind == "bomb-claim":
    # A header claiming 4 GB from a few bytes: no deflate stream does that.
    comp = deflate(b"x")
    items = harmless_raw()
    items.append(("bomb.bin", 8, 0, comp, 4000000000, None))
    raw_zip(items)
elif kind == "too-many":
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        harmless(z)
        for i in range(100001):
            z.writestr("many/%06d" % i, b"")
elif kind == "damaged":
    # A sound archive whose last entry's data is spoiled.
    items = harmless_raw()
    data = b"last entry " * 1000
    comp = bytearray(deflate(data))
    comp[len(comp) // 2] ^= 0xFF
    items.append(("sub/last.txt", 8, zlib.crc32(data), bytes(comp), len(data), None))
    raw_zip(items)
elif kind == "bzip2-bomb":
    # An honest header: 64 MiB of zeros from a hundred bytes or so.
    data = bytes(64 * 1024 * 1024)
    items = harmless_raw()
    items.append(("bomb.bin", 12, zlib.crc32(data), bz2.compress(data), len(data), None))
    raw_zip(items)
elif kind == "bzip2-lying":
    # The header says 1000 bytes; the stream gives 50 MB.
    data = bytes(50 * 1024 * 1024)
    items = harmless_raw()
    items.append(("bomb.bin", 12, zlib.crc32(data[:1000]), bz2.compress(data), 1000, None))
    raw_zip(items)
elif kind == "lzma-bomb":
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        harmless(z)
        z.writestr(zipfile.ZipInfo("bomb.bin"), bytes(64 * 1024 * 1024), compress_type=zipfile.ZIP_LZMA)
elif kind == "duplicate":
    # The first copy is harmless; a restore that lets the last one win
    # writes the second.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
            harmless(z)
            z.writestr("sub/keep.txt", "first copy\n")
            z.writestr("sub/keep.txt", "second copy\n")
elif kind == "duplicate-dot":
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        harmless(z)
        z.writestr("sub/keep.txt", "first copy\n")
        z.writestr("./sub/keep.txt", "second copy\n")
elif kind == "bzip2-folder":
    # A whole folder (the third argument) bzip2-compressed, as another zip
    # tool writes it: a sound archive, not a hostile one.
    import os
    with zipfile.ZipFile(out, "w", zipfile.ZIP_BZIP2) as z:
        for root, dirs, files in os.walk(outside):
            dirs.sort()
            for name in sorted(dirs) + sorted(files):
                path = os.path.join(root, name)
                z.write(path, os.path.relpath(path, outside))
elif kind == "not-zip":
    with open(out, "w") as f:
        f.write("this is not a zip archive\n")
else:
    sys.exit("unknown kind " + kind)
