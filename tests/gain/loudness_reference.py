#!/usr/bin/python3
"""Integrated loudness and sample peak of WAV files, written from the text of
ITU-R BS.1770-4 alone, to check the tool's figures against a computation that
shares no code with it.

Usage: loudness_reference.py WAV... > figures.json

Prints one JSON object: "files" (per file: loudness in LUFS or null,
ReplayGain 2.0 gain = -18 - loudness, sample peak as a fraction of full
scale) and "album" (the same over all the files: the gating blocks of every
file pooled, the largest peak).

The method, as BS.1770-4 gives it:
  - K-weighting: a high-shelf pre-filter, then the RLB high-pass, both
    biquads. The standard prints their coefficients for 48 kHz; for other
    rates they come from the analog prototypes those coefficients were made
    from (centre frequency, gain and Q), by the bilinear transform with
    pre-warping. At 48 kHz the derived coefficients are checked against the
    printed ones.
  - Gating blocks of 400 ms every 100 ms (75 % overlap), starting at the
    first sample; an incomplete block at the end is not a block.
  - Block loudness -0.691 + 10 log10(sum of G_i z_i) with z_i the channel's
    mean square over the block, G = 1 for the left, right and centre (and a
    single mono) channel.
  - Absolute gate: blocks above -70 LKFS; relative gate: blocks above the
    loudness of the absolutely gated blocks' mean energy minus 10 LU; the
    integrated loudness is that of the mean energy of the blocks passing
    both.
"""
import json
import math
import struct
import sys

import numpy as np

PRINTED_48K = {
    "shelf": ([1.53512485958697, -2.69169618940638, 1.19839281085285], [1.0, -1.69065929318241, 0.73248077421585]),
    "highpass": ([1.0, -2.0, 1.0], [1.0, -1.99004745483398, 0.99007225036621]),
}


def shelf_coefficients(rate):
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10.0 ** (gain_db / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    b = [(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    a = [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]
    return b, a


def highpass_coefficients(rate):
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1.0 + k / q + k * k
    return [1.0, -2.0, 1.0], [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0]


def check_against_printed():
    for name, derive in (("shelf", shelf_coefficients), ("highpass", highpass_coefficients)):
        b, a = derive(48000)
        pb, pa = PRINTED_48K[name]
        for x, y in zip(b + a, pb + pa):
            if abs(x - y) > 1e-9:
                sys.exit("the %s coefficients at 48 kHz differ from BS.1770-4's: %r against %r" % (name, x, y))


def read_wav(path):
    """Samples as floats in [-1, 1) (one row per channel), the rate, the bits."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(path + ": not a WAV file")
    at, fmt, pcm = 12, None, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body, 0)
        elif cid == b"data":
            pcm = body
        at += 8 + size + (size & 1)
    if fmt is None or pcm is None:
        sys.exit(path + ": no fmt or data chunk")
    _, channels, rate, _, align, bits = fmt
    width = bits // 8
    frames = len(pcm) // align
    raw = np.frombuffer(pcm[:frames * align], dtype=np.uint8).reshape(frames * channels, width).astype(np.int64)
    if bits == 8:
        values = raw[:, 0] - 128
    else:
        values = np.zeros(frames * channels, dtype=np.int64)
        for byte in range(width):
            values |= raw[:, byte] << (8 * byte)
        values = np.where(values >= 1 << (bits - 1), values - (1 << bits), values)
    scale = float(1 << (bits - 1))
    return (values.reshape(frames, channels).T.astype(np.float64) / scale), rate, bits


def biquad(x, b, a):
    """Direct form I, from rest."""
    b0, b1, b2 = b
    _, a1, a2 = a
    out = [0.0] * len(x)
    x1 = x2 = y1 = y2 = 0.0
    for n, xn in enumerate(x.tolist()):
        yn = b0 * xn + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        out[n] = yn
        x2, x1, y2, y1 = x1, xn, y1, yn
    return np.array(out)


def block_energies(samples, rate):
    """The weighted mean square of every gating block (sum over channels)."""
    step = int(round(rate / 10.0))
    length = 4 * step
    frames = samples.shape[1]
    if frames < length:
        return np.zeros(0)
    count = (frames - length) // step + 1
    total = np.zeros(count)
    for channel in samples:
        y = biquad(biquad(channel, *shelf_coefficients(rate)), *highpass_coefficients(rate))
        squares = np.concatenate(([0.0], np.cumsum(y * y)))
        starts = np.arange(count) * step
        total += (squares[starts + length] - squares[starts]) / length
    return total


def loudness(energy):
    return -0.691 + 10.0 * math.log10(energy)


def integrated(energies):
    if len(energies) == 0:
        return None
    blocks = energies[energies > 0]
    levels = np.array([loudness(z) for z in blocks])
    absolute = blocks[levels > -70.0]
    if len(absolute) == 0:
        return None
    relative = loudness(absolute.mean()) - 10.0
    kept = blocks[(levels > -70.0) & (levels > relative)]
    return loudness(kept.mean())


def figures(lufs, peak):
    return {"loudness": lufs, "gain": None if lufs is None else -18.0 - lufs, "peak": peak}


def main(paths):
    check_against_printed()
    files, pooled, album_peak = [], [], 0.0
    for path in paths:
        samples, rate, _ = read_wav(path)
        energies = block_energies(samples, rate)
        peak = float(np.abs(samples).max()) if samples.size else 0.0
        entry = figures(integrated(energies), peak)
        entry["file"] = path
        files.append(entry)
        pooled.append(energies)
        album_peak = max(album_peak, peak)
    album = figures(integrated(np.concatenate(pooled) if pooled else np.zeros(0)), album_peak)
    json.dump({"files": files, "album": album}, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main(sys.argv[1:])
