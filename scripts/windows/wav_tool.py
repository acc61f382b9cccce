#!/usr/bin/env python3
"""WAV helpers for the Windows round trips.

  wav_tool.py make OUT.wav SECONDS RATE CHANNELS BITS   synthetic signal
  wav_tool.py same-pcm EXPECTED.wav ACTUAL.wav [FIRST_BLOCK [END_BLOCK]]
      ACTUAL's samples equal EXPECTED's blocks FIRST_BLOCK (default 0) up to
      END_BLOCK (default the end), exit status 1 if not
"""
import math
import struct
import sys


def make(path, seconds, rate, channels, bits):
    width = bits // 8
    blocks = int(seconds * rate)
    peak = (1 << (bits - 1)) - 1
    seed = 1
    frames = bytearray()
    for i in range(blocks):
        t = i / rate
        for ch in range(channels):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            noise = (seed >> 16) / 32768.0 - 0.5
            v = 0.5 * math.sin(2 * math.pi * (220 + 150 * ch + 400 * t) * t) + 0.02 * noise
            s = max(-peak - 1, min(peak, int(v * peak)))
            if bits == 8:
                frames.append(s + 128)
            else:
                frames += (s & ((1 << bits) - 1)).to_bytes(width, "little")
    align = channels * width
    header = b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, channels, rate, rate * align, align, bits) + b"data" + struct.pack("<I", len(frames))
    with open(path, "wb") as f:
        f.write(header + frames)


def pcm(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    at, align, body = 12, None, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if tag == b"fmt ":
            align = struct.unpack("<H", data[at + 20:at + 22])[0]
        if tag == b"data":
            body = data[at + 8:at + 8 + size]
            break
        at += 8 + size + (size & 1)
    if align is None or body is None:
        sys.exit(f"{path}: no format or data chunk")
    return align, body


def same_pcm(expected_path, actual_path, first_block=0, end_block=None):
    align, expected = pcm(expected_path)
    actual_align, actual = pcm(actual_path)
    expected = expected[first_block * align:None if end_block is None else end_block * align]
    if align != actual_align or expected != actual:
        sys.exit(f"{actual_path}: {len(actual)} bytes differ from {expected_path} "
                 f"({len(expected)} bytes from block {first_block})")


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "make":
        make(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
    elif len(sys.argv) in (4, 5, 6) and sys.argv[1] == "same-pcm":
        same_pcm(sys.argv[2], sys.argv[3], *(int(a) for a in sys.argv[4:]))
    else:
        sys.exit(__doc__)
