#!/usr/bin/python3
"""A small player over GStreamer's Python binding: plays an APE file through
decodebin into an appsink and checks what players rely on against the file's
PCM (as apetool decodes it): the duration in time and in samples, position,
the seeking query, flushing seeks ACCURATE to the sample, KEY_UNIT seeks to
frame starts, segment seeks, and with --tracks the table of contents of an
embedded CUE sheet and a seek to each track's start.

usage: seek_client.py FILE.ape FILE.pcm --frame-blocks N [--tracks T] [--push]
Exit status 0 when every check holds, 1 otherwise (each failure printed)."""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstApp", "1.0")
from gi.repository import Gst, GstApp  # noqa: E402

TIMEOUT = 30 * Gst.SECOND
WIDTH = {"U8": 1, "S16LE": 2, "S24LE": 3, "S32LE": 4}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def time_of(block, rate):
    """A time that lands on the block exactly: its start rounded up."""
    return (block * Gst.SECOND + rate - 1) // rate


def end_of(block, rate):
    """A stop before the block: its start rounded down, as timestamps are."""
    return block * Gst.SECOND // rate


class Player:
    def __init__(self, path, push=False):
        # A queue after the source: the parser in push mode, seeking through
        # byte seeks upstream.
        self.pipeline = Gst.parse_launch(
            'filesrc location="%s" %s ! decodebin ! appsink name=out sync=false max-buffers=16' %
            (path, "! queue" if push else ""))
        self.sink = self.pipeline.get_by_name("out")
        self.bus = self.pipeline.get_bus()
        self.toc = None
        self.segment_done = False
        self.pipeline.set_state(Gst.State.PAUSED)
        self.wait(Gst.MessageType.ASYNC_DONE)
        caps = self.sink.get_static_pad("sink").get_current_caps().get_structure(0)
        self.rate = caps.get_value("rate")
        self.channels = caps.get_value("channels")
        self.align = self.channels * WIDTH[caps.get_value("format")]

    def wait(self, kind):
        """Waits for a message of `kind`; keeps the TOC and notes a
        SEGMENT_DONE that comes first; fails on an error."""
        while True:
            message = self.bus.timed_pop_filtered(
                TIMEOUT, kind | Gst.MessageType.ERROR | Gst.MessageType.TOC | Gst.MessageType.SEGMENT_DONE)
            if message is None:
                raise RuntimeError("no %s message in time" % kind)
            if message.type == Gst.MessageType.ERROR:
                raise RuntimeError("error: %s" % message.parse_error()[0].message)
            if message.type & kind:
                return message
            if message.type == Gst.MessageType.TOC:
                self.toc = message.parse_toc()[0]
            if message.type == Gst.MessageType.SEGMENT_DONE:
                self.segment_done = True

    def seek(self, flags, start, stop=None):
        # A stop of -1 clears one a segment seek left.
        self.segment_done = False
        ok = self.pipeline.seek(1.0, Gst.Format.TIME, flags | Gst.SeekFlags.FLUSH, Gst.SeekType.SET, start,
                                Gst.SeekType.SET, -1 if stop is None else stop)
        if ok:
            self.wait(Gst.MessageType.ASYNC_DONE)
        return ok

    def play(self, nbytes):
        """Plays until `nbytes` bytes have come (or the end): the bytes and the
        first buffer's time."""
        self.pipeline.set_state(Gst.State.PLAYING)
        data, first_pts = bytearray(), None
        while len(data) < nbytes:
            sample = self.sink.try_pull_sample(TIMEOUT)
            if sample is None:
                break
            buffer = sample.get_buffer()
            if first_pts is None:
                first_pts = buffer.pts
            data += buffer.extract_dup(0, buffer.get_size())
        self.pipeline.set_state(Gst.State.PAUSED)
        self.pipeline.get_state(TIMEOUT)
        return bytes(data[:nbytes]), first_pts

    def close(self):
        self.pipeline.set_state(Gst.State.NULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ape")
    parser.add_argument("pcm")
    parser.add_argument("--frame-blocks", type=int, required=True)
    parser.add_argument("--tracks", type=int, default=0)
    parser.add_argument("--push", action="store_true", help="a queue after filesrc (push mode)")
    args = parser.parse_args()
    Gst.init(None)
    pcm = open(args.pcm, "rb").read()
    p = Player(args.ape, args.push)
    rate, align, per_frame = p.rate, p.align, args.frame_blocks
    total = len(pcm) // align

    ok, samples = p.pipeline.query_duration(Gst.Format.DEFAULT)
    check(ok and samples == total, "duration in samples: %s, expected %d" % (samples if ok else "none", total))
    ok, duration = p.pipeline.query_duration(Gst.Format.TIME)
    check(ok and duration == end_of(total, rate), "duration in time: %s, expected %d" %
          (duration if ok else "none", end_of(total, rate)))
    query = Gst.Query.new_seeking(Gst.Format.TIME)
    check(p.pipeline.query(query) and query.parse_seeking()[1], "the seeking query says seekable")

    # Exact seeks: the block itself comes first, whatever its place in a frame.
    length = 1000
    targets = [0, 1, per_frame - 1, per_frame, per_frame + 1, total // 2 + 7, total - length]
    for block in sorted(set(b for b in targets if 0 <= b <= total - length)):
        check(p.seek(Gst.SeekFlags.ACCURATE, time_of(block, rate)), "accurate seek to block %d accepted" % block)
        data, pts = p.play(length * align)
        check(data == pcm[block * align:(block + length) * align],
              "accurate seek to block %d: the PCM differs (got %d bytes)" % (block, len(data)))
        check(pts == time_of(block, rate), "accurate seek to block %d: first time %s" % (block, pts))
        ok, position = p.pipeline.query_position(Gst.Format.TIME)
        check(ok and position >= time_of(block, rate), "position after the seek to block %d: %s" % (block, position))

    # KEY_UNIT: the frame that holds the target, from its first block.
    if total > 2 * per_frame:
        target = per_frame + per_frame // 2
        check(p.seek(Gst.SeekFlags.KEY_UNIT | Gst.SeekFlags.SNAP_BEFORE, time_of(target, rate)),
              "key-unit seek accepted")
        data, pts = p.play(length * align)
        check(pts == time_of(per_frame, rate), "key-unit seek: starts at %s, expected frame 1's start %d" %
              (pts, time_of(per_frame, rate)))
        check(data == pcm[per_frame * align:(per_frame + length) * align], "key-unit seek: the PCM differs")

    # A segment seek plays its range and ends with SEGMENT_DONE, not EOS
    # (with random access: in push mode the stop goes upstream as a byte
    # position, which ends at a frame's start).
    if not args.push:
        start, stop = per_frame // 3, min(total - 100, per_frame // 3 + per_frame + 501)
        check(p.seek(Gst.SeekFlags.ACCURATE | Gst.SeekFlags.SEGMENT, time_of(start, rate), end_of(stop, rate)),
              "segment seek accepted")
        p.pipeline.set_state(Gst.State.PLAYING)
        data = bytearray()
        while True:
            # Past the stop, one more buffer would be a fault: wait a little for it.
            enough = len(data) >= (stop - start) * align
            sample = p.sink.try_pull_sample(Gst.SECOND if enough else TIMEOUT)
            if sample is None:
                break
            buffer = sample.get_buffer()
            data += buffer.extract_dup(0, buffer.get_size())
        # An EOS of an earlier playback may still come first (a sink posts it
        # when it gets there); the segment's own end is SEGMENT_DONE.
        done = None
        while not p.segment_done:
            done = p.bus.timed_pop_filtered(TIMEOUT, Gst.MessageType.SEGMENT_DONE | Gst.MessageType.EOS |
                                            Gst.MessageType.ERROR)
            if done is None or done.type == Gst.MessageType.ERROR:
                break
            p.segment_done = done.type == Gst.MessageType.SEGMENT_DONE
        check(p.segment_done, "segment seek ends with SEGMENT_DONE (last message: %s)" % (done.type if done else "none"))
        # GStreamer's clipping of a buffer's end rounds the part it cuts down: a
        # stop between two blocks' starts may keep one block more.
        got = len(data) // align
        check(stop <= start + got <= stop + 1 and bytes(data) == pcm[start * align:(start + got) * align],
              "segment seek: blocks %d..%d, expected %d..%d" % (start, start + got, start, stop))
        # Past its segment nothing more comes to preroll on: the next flushing
        # seek ends that wait.
        p.pipeline.set_state(Gst.State.PAUSED)

    if args.tracks:
        check(p.toc is not None, "a TOC message")
        entries = [] if p.toc is None else p.toc.get_entries()[0].get_sub_entries()
        check(len(entries) == args.tracks, "the TOC lists %d tracks, expected %d" % (len(entries), args.tracks))
        for number, entry in enumerate(entries, 1):
            ok, start_time, stop_time = entry.get_start_stop_times()
            block = start_time * rate // Gst.SECOND
            check(p.seek(Gst.SeekFlags.ACCURATE, start_time), "seek to track %d accepted" % number)
            data, pts = p.play(length * align)
            check(data == pcm[block * align:(block + length) * align],
                  "track %d: playing from its start gives the PCM from block %d" % (number, block))
    p.close()
    print("%s: %d checks failed" % (args.ape, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
