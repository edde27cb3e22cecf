#!/usr/bin/env python3
"""Summarises `perf script -F comm,pid,tid,time,ip,dso` output of a system-wide
profile (bench/profile.sh): where the machine's CPU time went, by process, by
thread and by library, and with --timeline how busy the program's main thread
and the engine's processes were in each 50 ms of the recording.

    perf script -F comm,pid,tid,time,ip,dso -i perf.data |
        profile_report.py [--timeline --cores=N] PROGRAM
"""
import collections
import re
import sys

SAMPLE = re.compile(r"^\s*(?P<comm>.+?)\s+(?P<pid>\d+)/(?P<tid>\d+)\s+(?P<time>\d+\.\d+):")
DSO = re.compile(r"\(([^)]*)\)\s*$")
BUCKET_S = 0.05


def parse(lines):
    """Yields (comm, pid, tid, seconds, library) for each sample."""
    sample = None
    for line in lines:
        header = SAMPLE.match(line)
        if header:
            if sample:
                yield sample
            sample = (header["comm"], header["pid"], header["tid"], float(header["time"]), "")
            line = line[header.end():]
        dso = DSO.search(line)
        if sample and dso and not sample[4]:
            sample = sample[:4] + (dso.group(1).rsplit("/", 1)[-1],)
    if sample:
        yield sample


def library_of(sample):
    return sample[4] or "[unknown, e.g. code made at run time]"


def role(comm, pid, tid, program, program_pid):
    if comm == "swapper":
        return "idle"
    if comm == program or pid == program_pid:
        return "main thread" if tid == program_pid else "program, other threads"
    if comm.startswith("WebKitWebProces"):
        return "web processes"
    if comm.startswith("WebKitNetworkPr"):
        return "network process"
    return "everything else"


def share(count, total):
    return f"{100.0 * count / total:5.1f} %"


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    timeline = "--timeline" in sys.argv
    cores = next((int(a.split("=", 1)[1]) for a in sys.argv if a.startswith("--cores=")), 1)
    if len(args) != 1:
        sys.exit(__doc__)
    program = args[0][:15]  # the kernel keeps 15 characters of a command name
    samples = list(parse(sys.stdin))
    if not samples:
        sys.exit("no samples: was perf allowed to record the whole machine?")
    total = len(samples)
    program_pid = next((pid for comm, pid, tid, _, _ in samples if comm == program and pid == tid), None)

    print("CPU time by thread name, share of all samples of all cores ('swapper' is idle; a thread\n"
          "that was not given a name of its own carries its process's):")
    by_comm = collections.Counter(s[0] for s in samples)
    for comm, count in by_comm.most_common(12):
        print(f"  {share(count, total)}  {comm}")

    print("\nlibraries the busiest thread names ran in (the innermost frame of each sample):")
    by_lib = collections.defaultdict(collections.Counter)
    for sample in samples:
        by_lib[sample[0]][library_of(sample)] += 1
    for comm, count in by_comm.most_common(8):
        if comm == "swapper":
            continue
        top = ", ".join(f"{lib} {100.0 * n / count:.0f} %" for lib, n in by_lib[comm].most_common(5))
        print(f"  {comm}: {top}")

    if timeline:
        start = min(s[3] for s in samples if s[0] == program)
        columns = ("main thread", "program, other threads", "web processes", "network process",
                   "everything else", "idle")
        buckets = collections.defaultdict(collections.Counter)
        for comm, pid, tid, seconds, _ in samples:
            if seconds >= start:
                buckets[int((seconds - start) / BUCKET_S)][role(comm, pid, tid, program, program_pid)] += 1
        # Every core is sampled at the same rate, busy or idle.
        one_core = max(sum(c.values()) for c in buckets.values()) / cores
        print(f"\nper {int(BUCKET_S * 1000)} ms after the program's first sample, samples as a share "
              f"of one core ({cores} cores):")
        print("    ms  " + "  ".join(f"{name:>10.10s}" for name in columns))
        for index in range(max(buckets) + 1):
            row = buckets.get(index, collections.Counter())
            print(f"  {int(index * BUCKET_S * 1000):4d}  " +
                  "  ".join(f"{100.0 * row[name] / one_core:9.0f}%" for name in columns))


if __name__ == "__main__":
    main()
