"""The frame mode's time per frame as it runs: the viewer's capture lines, one per frame and
written as the frame begins, timestamped as they arrive; prints the median gap between two
lines in milliseconds. Usage: frame_times.py COMMAND...; the command's status is passed on."""
import re
import statistics
import subprocess
import sys
import time

CAPTURE_LINE = re.compile(rb"^-?[0-9]+\.[0-9]+ -?[0-9]+\.[0-9]+ -?[0-9]+\.[0-9]+\n$")


def main():
    viewer = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL)
    arrivals = []
    for line in viewer.stdout:
        if CAPTURE_LINE.match(line):
            arrivals.append(time.perf_counter())
    status = viewer.wait()
    if status != 0 or len(arrivals) < 3:
        print(f"frame_times.py: {sys.argv[1]} ended with {status} after {len(arrivals)} frames", file=sys.stderr)
        return 1
    gaps = [1000 * (b - a) for a, b in zip(arrivals, arrivals[1:])]
    print(f"{statistics.median(gaps):.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
