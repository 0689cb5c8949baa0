#!/usr/bin/env python3
"""Lists a ZIP archive as Python's zipfile reads it: one line per entry with its
name, flag bits, method, size and SHA-256, after zipfile has tested every CRC."""
import hashlib
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    if bad is not None:
        sys.exit(f"damaged entry {bad}")
    for info in archive.infolist():
        data = archive.read(info)
        print(f"{info.filename}\t{info.flag_bits:#06x}\t{info.compress_type}\t{len(data)}\t"
              f"{hashlib.sha256(data).hexdigest()}")
