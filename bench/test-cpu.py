#!/usr/bin/env python3
"""Where the test command's processor time goes: runs the tests of a build as CTest would (each in a process of
its own, with the environment CTest gives it), N at a time, and reports the user + system seconds of each test
with its children: the sum per program, the costliest tests, and the test servers' own time over the run.

Run under the test servers, as the test command does:
  scripts/with-test-servers.sh bench/test-cpu.py [-j 3] [-L LABEL] [-LE LABEL] [-R REGEX] [-I 1,,4] [--top 25] [BUILD]
"""

import argparse
import collections
import concurrent.futures
import json
import os
import pathlib
import resource
import subprocess
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def ctest_tests(build, selection):
    command = ["ctest", "--test-dir", str(build), "--show-only=json-v1"]
    for option, value in selection.items():
        if value:
            command += [option, value]
    return json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)["tests"]


def test_environment(properties):
    environment = dict(os.environ)
    for item in properties.get("ENVIRONMENT", []):
        name, _, value = item.partition("=")
        environment[name] = value
    for item in properties.get("ENVIRONMENT_MODIFICATION", []):
        name, _, change = item.partition("=")
        operation, _, value = change.partition(":")
        if operation != "set":
            raise SystemExit(f"unsupported environment modification {item}")
        environment[name] = value
    return environment


def program_name(command):
    """The test program, also when a wrapper (xvfb-run) starts it."""
    programs = [part for part in command if "/tests/" in part]
    return os.path.basename(programs[0] if programs else command[0])


def run_test(test):
    properties = {entry["name"]: entry["value"] for entry in test.get("properties", [])}
    started = time.monotonic()
    process = subprocess.Popen(test["command"], cwd=properties.get("WORKING_DIRECTORY"),
                               env=test_environment(properties), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    return (test["name"], program_name(test["command"]), os.waitstatus_to_exitcode(status),
            time.monotonic() - started, usage.ru_utime, usage.ru_stime)


def servers_seconds():
    """User + system seconds of the test servers' daemons and of their children they have waited for."""
    folder = os.environ.get("CORVANE_TEST_SERVERS_DIR")
    total = 0.0
    for pid_file in pathlib.Path(folder).glob("pids/*.pid") if folder else []:
        try:
            fields = pathlib.Path(f"/proc/{pid_file.read_text().strip()}/stat").read_text().rsplit(")", 1)[1].split()
        except (OSError, ValueError):
            continue
        total += sum(int(value) for value in fields[11:15]) / CLOCK_TICKS
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=pathlib.Path(__file__).resolve().parent.parent / "build")
    parser.add_argument("-j", type=int, default=3)
    parser.add_argument("-L", dest="label")
    parser.add_argument("-LE", dest="excluded_label")
    parser.add_argument("-R", dest="regex")
    parser.add_argument("-I", dest="stride", help="CTest's -I START,END,STRIDE: a sample of the tests")
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--rows", help="write every test's row (name, program, status, wall, user, system) here")
    arguments = parser.parse_args()

    tests = ctest_tests(arguments.build,
                        {"-L": arguments.label, "-LE": arguments.excluded_label, "-R": arguments.regex,
                         "-I": arguments.stride})
    servers_before = servers_seconds()
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(arguments.j) as pool:
        rows = list(pool.map(run_test, tests))
    wall = time.monotonic() - started
    servers = servers_seconds() - servers_before
    own = resource.getrusage(resource.RUSAGE_SELF)

    per_program = collections.defaultdict(lambda: [0, 0.0, 0.0])
    for _, program, _, _, user, system in rows:
        per_program[program][0] += 1
        per_program[program][1] += user
        per_program[program][2] += system
    print(f"{'program':28} {'tests':>6} {'user-s':>9} {'system-s':>9} {'CPU-min':>8} {'CPU-s/test':>10}")
    for program, (count, user, system) in sorted(per_program.items(), key=lambda item: -sum(item[1][1:])):
        print(f"{program:28} {count:6} {user:9.1f} {system:9.1f} {(user + system) / 60:8.1f} "
              f"{(user + system) / count:10.3f}")
    user = sum(row[4] for row in rows)
    system = sum(row[5] for row in rows)
    print(f"{'all tests':28} {len(rows):6} {user:9.1f} {system:9.1f} {(user + system) / 60:8.1f}")
    print(f"wall {wall:.0f} s at -j{arguments.j}; test servers {servers:.1f} CPU-s; "
          f"this runner {own.ru_utime + own.ru_stime:.1f} CPU-s")
    failed = [row[0] for row in rows if row[2] != 0]
    print(f"failed: {len(failed)} {' '.join(failed[:20])}")
    print(f"\ncostliest {arguments.top} tests (CPU-s = user + system, wall s):")
    for name, _, _, elapsed, user, system in sorted(rows, key=lambda row: -(row[4] + row[5]))[:arguments.top]:
        print(f"  {user + system:7.2f} {elapsed:7.2f}  {name}")
    if arguments.rows:
        with open(arguments.rows, "w", encoding="utf-8") as output:
            for row in rows:
                output.write("\t".join(str(value) for value in row) + "\n")


if __name__ == "__main__":
    main()
