#!/usr/bin/env python3
"""Lists a game pack (FOLDER/data.vah with data.vaf) by the published header format,
independently of the launcher's reader: the stamp and file count, then one line per
file with its path (GBK, shown in UTF-8, folders joined by '\\'), size and SHA-256,
after checking that every file's bytes lie in data.vaf followed by their zero byte."""
import hashlib
import struct
import sys

folder = sys.argv[1]
header = open(f"{folder}/data.vah", "rb").read()
data = open(f"{folder}/data.vaf", "rb").read()
at = 0


def take(count):
    global at
    if at + count > len(header):
        sys.exit("header ends inside a record")
    piece = header[at:at + count]
    at += count
    return piece


def name():
    length, = struct.unpack("<I", take(4))
    raw = take(length)
    if length == 0 or raw[-1] != 0:
        sys.exit("name without its zero")
    return raw[:-1].decode("gbk")


def folder_record(prefix, lines):
    folder_name = name()
    path = prefix + folder_name + "\\" if prefix is not None else ""
    files, = struct.unpack("<i", take(4))
    for _ in range(max(files, 0)):
        file_name = name()
        offset, size, _extra = struct.unpack("<QII", take(16))
        if offset + size >= len(data) or data[offset + size] != 0:
            sys.exit(f"{path}{file_name}: bytes outside data.vaf or without their zero")
        digest = hashlib.sha256(data[offset:offset + size]).hexdigest()
        lines.append(f"{path}{file_name}\t{size}\t{digest}")
    folders, = struct.unpack("<i", take(4))
    for _ in range(max(folders, 0)):
        folder_record(path, lines)


if take(3) != b"VAH":
    sys.exit("no VAH magic")
stamp, file_count = struct.unpack("<II", take(8))
take(40)
lines = []
folder_record(None, lines)
rest, = struct.unpack("<I", take(4))
print(f"stamp {stamp} files {file_count} rest {rest}")
for line in lines:
    print(line)
