#!/usr/bin/env python3
"""The frames around an event, from a frame log of tests/e2e/live_shim.c (one monotonic
nanosecond time a line).

usage: live_frames.py LOG EVENT_NS [TROUBLE_NS]
TROUBLE_NS: when what the event ends began (the stop before a continue), else the event.
Prints one line of key=value figures, in milliseconds where they are times:
  before_ms  the median interval of the two seconds before the trouble
  first_ms   from the event to the first frame after it
  next_ms    the interval from that frame to the one after it
  short      intervals under a third of before_ms among the 30 frames after the event (a burst
             of catch-up frames shows here)
  rate       frames a second over the two seconds from the first frame after the event
  after      frames after the event
"""
import statistics
import sys


def main():
    times = [int(line) for line in open(sys.argv[1]) if line.strip()]
    event = int(sys.argv[2])
    trouble = int(sys.argv[3]) if len(sys.argv) > 3 else event
    span = 2.0
    before = [b - a for a, b in zip(times, times[1:]) if trouble - 2e9 <= a and b <= trouble]
    after = [t for t in times if t > event]
    median = statistics.median(before) if before else 0
    first = (after[0] - event) if after else -1
    nxt = (after[1] - after[0]) if len(after) > 1 else -1
    window = after[:31]
    short = sum(1 for a, b in zip(window, window[1:]) if median and b - a < median / 3)
    rate = 0.0
    if after:
        end = after[0] + span * 1e9
        counted = [t for t in after if t <= end]
        if after[-1] >= end - 0.05e9:
            rate = (len(counted) - 1) / span
    print("before_ms=%.2f first_ms=%.1f next_ms=%.2f short=%d rate=%.1f after=%d"
          % (median / 1e6, first / 1e6, nxt / 1e6, short, rate, len(after)))


main()
