#!/usr/bin/env python3
"""Writes the seed corpus of the movie_kind fuzz target into fuzz/corpus/movie_kind/.

The first bytes of each kind the check tells apart, written from their published layouts: MPEG-1
system and video streams (with zero stuffing too), MPEG-2 program streams and video, transport
streams, MP4 and QuickTime boxes in several orders, MPEG audio. Run it from anywhere.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

PACK1 = b"\x00\x00\x01\xBA\x21\x00\x01\x00\x01\x80\x09\xC5"          # MPEG-1 pack, SCR 0
SYSTEM = b"\x00\x00\x01\xBB\x00\x0C\x80\x09\xC5\x04\xE1\xFF\xE0\xE0\x2E\xC0\xC0\x20"
SEQUENCE = b"\x00\x00\x01\xB3\x14\x00\xF0\x13\x02\xCF\x20\xA0"         # 320x240, 25 pictures a second
GOP = b"\x00\x00\x01\xB8\x00\x08\x00\x40"
EXTENSION = b"\x00\x00\x01\xB5\x14\x8A\x00\x01\x00\x00"


def box(kind, body=b""):
    return struct.pack(">I", len(body) + 8) + kind + body


def packet(stream, body):
    return b"\x00\x00\x01" + bytes([stream]) + struct.pack(">H", len(body) + 1) + b"\x0F" + body


SEEDS = {
    "mpeg1-system": PACK1 + SYSTEM + packet(0xE0, SEQUENCE + GOP),
    "mpeg1-stuffed": bytes(40) + PACK1 + SYSTEM + packet(0xE0, SEQUENCE + GOP),
    "mpeg1-video": SEQUENCE + GOP,
    "mpeg1-video-matrix": SEQUENCE[:11] + b"\xA2" + bytes(64) + GOP,
    "mpeg2-in-system": PACK1 + SYSTEM + packet(0xE0, SEQUENCE + EXTENSION + GOP),
    "mpeg2-video": SEQUENCE + EXTENSION + GOP,
    "mpeg2-program": b"\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8" + SYSTEM,
    "transport": (b"\x47\x40\x00\x10" + bytes(184)) * 3,
    "m2ts": (bytes(4) + b"\x47\x40\x00\x10" + bytes(184)) * 3,
    "mp4": box(b"ftyp", b"isom\x00\x00\x02\x00isom") + box(b"mdat", PACK1 + SYSTEM) + box(b"moov"),
    "mp4-free-first": box(b"free") + box(b"ftyp", b"isom\x00\x00\x02\x00isom") + box(b"mdat", PACK1),
    "mp4-large-box": struct.pack(">I", 1) + b"mdat" + struct.pack(">Q", 40) + PACK1 + SYSTEM[:12],
    "mov": box(b"wide") + box(b"mdat", SEQUENCE) + box(b"moov"),
    "mp2": b"\xFF\xFD\x84\x00" + bytes(200),
    "id3": b"ID3\x03\x00\x00\x00\x00\x00\x0A" + bytes(10),
    "gop-first": GOP + SEQUENCE,
    "empty": b"",
}

if __name__ == "__main__":
    path = os.path.join(HERE, "corpus", "movie_kind")
    os.makedirs(path, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)
