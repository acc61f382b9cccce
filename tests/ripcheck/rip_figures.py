#!/usr/bin/python3
"""The figures of a CD rip worked out a second way, straight from their
definitions, for the tests to hold apetool's against.

Usage: rip_figures.py JOB.json   (prints the figures as JSON)

JOB: {"pcm": raw 16-bit stereo little-endian file, "starts": [first frame of
each audio track in the disc's stream], "offset": read offset in frames}.
A track ends where the next starts; the last at the end of the audio.
"""
import base64
import hashlib
import json
import struct
import sys
import zlib

SECTOR = 588


def shifted(pcm, offset):
    """The rip at a read offset: frame q is the audio's frame q + offset, zero outside."""
    n = len(pcm)
    shift = offset * 4
    if shift >= 0:
        out = pcm[shift:] + bytes(min(shift, n))
    else:
        out = bytes(min(-shift, n)) + pcm[:n + shift]
    return out[:n]


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def without_zero_samples(data):
    return b"".join(s for s in (data[i:i + 2] for i in range(0, len(data), 2)) if s != b"\0\0")


def accuraterip(data, skip_first, skip_last):
    frames = len(data) // 4
    v1 = 0
    v2 = 0
    for i, (word,) in enumerate(struct.iter_unpack("<I", data)):
        if skip_first and i + 1 < 2940:
            continue
        if skip_last and i >= frames - 2940:
            continue
        product = word * (i + 1)
        v1 += product & 0xFFFFFFFF
        v2 += (product & 0xFFFFFFFF) + (product >> 32)
    return v1 & 0xFFFFFFFF, v2 & 0xFFFFFFFF


def frame450(data):
    first = 450 * SECTOR
    if len(data) // 4 < first + SECTOR:
        return None
    part = data[first * 4:(first + SECTOR) * 4]
    total = sum(word * (k + 1) for k, (word,) in enumerate(struct.iter_unpack("<I", part)))
    return total & 0xFFFFFFFF


def digit_sum(n):
    return sum(int(c) for c in str(n))


def main():
    job = json.load(open(sys.argv[1]))
    audio = open(job["pcm"], "rb").read()
    rip = shifted(audio, job.get("offset", 0))
    total = len(rip) // 4
    starts = job["starts"]
    ends = starts[1:] + [total]
    count = len(starts)

    n = total - starts[0]
    ctdb_skip = 10 * SECTOR
    ctdb_end = starts[0] + n - (ctdb_skip + n % ctdb_skip)
    tracks = []
    for k, (start, end) in enumerate(zip(starts, ends)):
        data = rip[start * 4:end * 4]
        v1, v2 = accuraterip(data, k == 0, k == count - 1)
        c_begin = start + ctdb_skip if k == 0 else start
        c_end = ctdb_end if k == count - 1 else end
        c_begin, c_end = min(c_begin, end), max(min(c_end, end), min(c_begin, end))
        f450 = frame450(data)
        tracks.append({
            "arV1": "%08X" % v1,
            "arV2": "%08X" % v2,
            "frame450": None if f450 is None else "%08X" % f450,
            "crc32": "%08X" % crc(data),
            "crc32NoNull": "%08X" % crc(without_zero_samples(data)),
            "ctdb": "%08X" % crc(rip[c_begin * 4:c_end * 4]),
        })

    sectors = [(s - starts[0]) // SECTOR for s in starts]
    end = -(-n // SECTOR)
    id1 = (sum(sectors) + end) & 0xFFFFFFFF
    id2 = (sum(max(s, 1) * (k + 1) for k, s in enumerate(sectors)) + end * (count + 1)) & 0xFFFFFFFF
    seconds = (end + 150) // 75 - (sectors[0] + 150) // 75
    freedb = ((sum(digit_sum((s + 150) // 75) for s in sectors) % 255) << 24) | (seconds << 8) | count
    toc = "".join("%08X" % (s - sectors[0]) for s in sectors[1:]) + "%08X" % (end - sectors[0])
    toc = toc.ljust(800, "0")
    toc_id = base64.b64encode(hashlib.sha1(toc.encode()).digest()).decode()
    toc_id = toc_id.replace("+", ".").replace("/", "_").replace("=", "-")

    disc_ctdb = rip[(starts[0] + ctdb_skip) * 4:max(ctdb_end, starts[0] + ctdb_skip) * 4]
    print(json.dumps({
        "tracks": tracks,
        "crc32": "%08X" % crc(rip),
        "crc32NoNull": "%08X" % crc(without_zero_samples(rip)),
        "ctdb": "%08X" % crc(disc_ctdb),
        "accurateRipId": "%03d-%08X-%08X-%08X" % (count, id1, id2, freedb),
        "accurateRipFile": "dBAR-%03d-%08x-%08x-%08x.bin" % (count, id1, id2, freedb),
        "freedbId": "%08X" % freedb,
        "ctdbTocId": toc_id,
    }, sort_keys=True))


if __name__ == "__main__":
    main()
