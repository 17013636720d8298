#!/usr/bin/env python3
"""Where the test command's processor time goes: runs the tests of a build as CTest would (each CTest test in a
process of its own, with the environment CTest gives it), N at a time, and reports the user + system seconds of
each test with its children: the sum per program, the costliest tests, and the test servers' own time over the
run with their sign-ins. It also checks that GoogleTest ran each test of a program once: the tests it reports as
run, against the program's --gtest_list_tests, when the whole of a program was selected.

Run under the test servers, as the test command does:
  scripts/with-test-servers.sh bench/test-cpu.py [-j 3] [-L LABEL] [-LE LABEL] [-R REGEX] [-I 1,,4] [--top 25] [BUILD]
"""

import argparse
import collections
import concurrent.futures
import json
import os
import pathlib
import re
import resource
import subprocess
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
RUN_LINE = re.compile(r"^\[ RUN      \] (\S+)$", re.MULTILINE)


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


def program_path(command):
    """The test program, also when a wrapper (xvfb-run) starts it."""
    programs = [part for part in command if "/tests/" in part]
    return programs[0] if programs else command[0]


def run_test(test):
    properties = {entry["name"]: entry["value"] for entry in test.get("properties", [])}
    started = time.monotonic()
    with subprocess.Popen(test["command"], cwd=properties.get("WORKING_DIRECTORY"),
                          env=test_environment(properties), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL) as process:
        output = process.stdout.read().decode(errors="replace")
        _, status, usage = os.wait4(process.pid, 0)
    return (test["name"], program_path(test["command"]), os.waitstatus_to_exitcode(status),
            time.monotonic() - started, usage.ru_utime, usage.ru_stime, RUN_LINE.findall(output))


def listed_tests(program):
    """The tests that GoogleTest program lists, disabled ones left out as it runs none of them."""
    listing = subprocess.run([program, "--gtest_list_tests"], check=True, capture_output=True, text=True).stdout
    names = []
    for line in listing.splitlines():
        if not line.startswith(" "):
            suite = line.split()[0] if line.strip() else ""
        elif line.strip():
            name = f"{suite}{line.split()[0]}"
            if "DISABLED_" not in name:
                names.append(name)
    return names


def check_ran_once(rows, every_test):
    """Per program whose every CTest test ran: the tests listed, those run, and any run never or twice."""
    ran = collections.defaultdict(list)
    for row in rows:
        ran[row[1]] += row[6]
    selected = collections.Counter(program_path(test["command"]) for test in every_test)
    print(f"\n{'program':28} {'listed':>7} {'ran':>7} {'never':>6} {'twice':>6}")
    for program, names in sorted(ran.items()):
        if not names or len([row for row in rows if row[1] == program]) != selected[program]:
            continue
        listed = collections.Counter(listed_tests(program))
        counted = collections.Counter(names)
        never = [name for name in listed if name not in counted]
        twice = [name for name, count in counted.items() if count > 1 or name not in listed]
        print(f"{os.path.basename(program):28} {sum(listed.values()):7} {len(names):7} {len(never):6} {len(twice):6}"
              f"{'  ' + ' '.join((never + twice)[:5]) if never or twice else ''}")


def sign_ins():
    """The sign-ins that the test servers' two sshd accepted so far."""
    total = 0
    for variable in ("CORVANE_TEST_SSH_LOG", "CORVANE_TEST_JUMP_TARGET_LOG"):
        path = os.environ.get(variable)
        if path and os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as log:
                total += sum(1 for line in log if "Accepted " in line)
    return total


def servers_seconds():
    """User + system seconds of the test servers' daemons and of their children they have waited for."""
    folder = os.environ.get("CORVANE_TEST_SERVERS_DIR")
    total = 0.0
    # Each sshd is recorded twice (the pid its start gave and the one it wrote itself): counted once.
    pids = {pid_file.read_text().strip() for pid_file in pathlib.Path(folder).glob("pids/*.pid")} if folder else set()
    for pid in pids:
        try:
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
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
    sign_ins_before = sign_ins()
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(arguments.j) as pool:
        rows = list(pool.map(run_test, tests))
    wall = time.monotonic() - started
    servers = servers_seconds() - servers_before
    accepted = sign_ins() - sign_ins_before
    own = resource.getrusage(resource.RUSAGE_SELF)

    per_program = collections.defaultdict(lambda: [0, 0.0, 0.0])
    for _, program, _, _, user, system, _ in rows:
        program = os.path.basename(program)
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
    print(f"wall {wall:.0f} s at -j{arguments.j}; test servers {servers:.1f} CPU-s for {accepted} SSH sign-ins; "
          f"this runner {own.ru_utime + own.ru_stime:.1f} CPU-s; GoogleTest ran {sum(len(row[6]) for row in rows)}")
    failed = [row[0] for row in rows if row[2] != 0]
    print(f"failed: {len(failed)} {' '.join(failed[:20])}")
    print(f"\ncostliest {arguments.top} tests (CPU-s = user + system, wall s):")
    for name, _, _, elapsed, user, system, _ in sorted(rows, key=lambda row: -(row[4] + row[5]))[:arguments.top]:
        print(f"  {user + system:7.2f} {elapsed:7.2f}  {name}")
    check_ran_once(rows, ctest_tests(arguments.build, {}))
    if arguments.rows:
        with open(arguments.rows, "w", encoding="utf-8") as output:
            for row in rows:
                output.write("\t".join(str(value) for value in row[:6]) + f"\t{len(row[6])}\n")


if __name__ == "__main__":
    main()
