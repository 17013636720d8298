#!/usr/bin/python3
"""Claims a block of TCP ports for one test-server instance and holds it while this process lives.

Usage: test-servers-ports.py LOCK_DIR BLOCK_SIZE HOST...

Several instances of scripts/test-servers.sh may run on one machine at once. Each claims a block of
BLOCK_SIZE consecutive ports outside the kernel's ephemeral range (so outgoing connections never land in
it) by taking an exclusive flock on LOCK_DIR/block-<first port>.lock; the lock lasts as long as this
process, so a crashed instance frees its block by itself. A block is taken only if every port in it can be
bound on every HOST right now. Prints the block's first port on stdout, closes stdout, then waits to be
killed.
"""

import fcntl
import os
import random
import signal
import socket
import sys

LOWEST_PORT = 10000


def ephemeral_range():
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        low, high = (int(x) for x in f.read().split())
    return low, high


def candidate_blocks(size):
    low, high = ephemeral_range()
    spans = [(LOWEST_PORT, low - 1), (high + 1, 65535)]
    starts = [s for a, b in spans for s in range(a, b - size + 2, size)]
    random.shuffle(starts)
    return starts


def all_bindable(first, size, hosts):
    for port in range(first, first + size):
        for host in hosts:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                try:
                    s.bind((host, port))
                except OSError:
                    return False
    return True


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    lock_dir, size, hosts = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    os.makedirs(lock_dir, mode=0o700, exist_ok=True)
    for first in candidate_blocks(size):
        fd = os.open(os.path.join(lock_dir, "block-%d.lock" % first), os.O_RDWR | os.O_CREAT, 0o600)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            os.close(fd)
            continue
        if not all_bindable(first, size, hosts):
            os.close(fd)
            continue
        print(first, flush=True)
        sys.stdout.close()
        while True:
            signal.pause()
    sys.exit("no free block of %d ports" % size)


if __name__ == "__main__":
    main()
