#!/usr/bin/env python3
"""Breaks the shipped content many ways and checks what the game does with it.

Each mutation copies content/ to a folder of its own and breaks one thing in
it: a file cut short, a value of another type, a huge number, a tower of
brackets, a huge array, a key removed, a file deleted, a loop of symbolic
links, a FIFO. Then it runs

    crumblo --validate-content --content DIR
    crumblo --headless --autoplay 1 --seconds S --content DIR --data-dir DATA

each under a time limit and a memory limit, and requires:

  - neither crashes (a signal, a sanitizer report, an exit status other
    than 0, 1 or 2) and neither runs past the time limit;
  - they agree: the validator finds the content sound (exit 0) and the game
    plays (the bot wins its level, exit 0, or does not, exit 1: a level made
    unwinnable is counted, not a fault), or the validator refuses it (exit 2)
    and the game refuses it with exactly the same lines.

Every mutation is made from its own seed (--seed plus its number), so a
failure is made again with --only N. Failed cases are kept under --keep.

    tools/mutate_content.py --game build-sanitize/crumblo --count 3000
    tools/mutate_content.py --game build/crumblo --count 40      # the short form

With a sanitizer build the memory limit is AddressSanitizer's rss_limit_mb
(its shadow memory does not fit under ulimit -v); otherwise RLIMIT_AS.
"""
import argparse
import json
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# Numbers past every bound the loader has, and some just at the edges.
HUGE_NUMBERS = ["1e300", "-1e300", "1.8e19", "-9223372036854775809", "9223372036854775808",
                "18446744073709551616", "2147483648", "-2147483649", "1e39", "3.5e38", "100001",
                "-100001", "1e-320", "0", "-0.0", "1e999", "123456789012345678901234567890"]
OTHER_VALUES = ['"text"', '""', "true", "false", "null", "[]", "{}", "[1, 2, 3]", '{"a": 1}', "-1", "0.5",
                '"' + "x" * 5000 + '"', '"\\u0000\\n"', "[null]"]


def json_files(content):
    """The files the game reads, by their path inside the content folder."""
    out = []
    for p in sorted(content.rglob("*.json")):
        rel = p.relative_to(content).as_posix()
        if rel.startswith("sounds/"):  # read by the build's synthesizer, not by the game
            continue
        out.append(rel)
    return out


def walk(value, path=()):
    """Every (path, value) in a parsed document, the root first."""
    yield path, value
    if isinstance(value, dict):
        for k, v in value.items():
            yield from walk(v, path + (k,))
    elif isinstance(value, list):
        for i, v in enumerate(value):
            yield from walk(v, path + (i,))


def replace_at(doc, path, raw):
    """The document's text with the value at `path` written as the raw JSON text `raw`."""
    marker = "\u0001MUTATION\u0001"
    if not path:
        return raw
    parent = doc
    for step in path[:-1]:
        parent = parent[step]
    old = parent[path[-1]]
    parent[path[-1]] = marker
    text = json.dumps(doc)
    parent[path[-1]] = old
    return text.replace(json.dumps(marker), raw, 1)


def delete_at(doc, path):
    parent = doc
    for step in path[:-1]:
        parent = parent[step]
    old = parent[path[-1]]
    del parent[path[-1]]
    text = json.dumps(doc)
    if isinstance(parent, list):
        parent.insert(path[-1], old)
    else:
        parent[path[-1]] = old
    return text


def mutate(content, rng):
    """Breaks one thing in `content`; returns what it did, in a few words."""
    files = json_files(content)
    rel = rng.choice(files)
    file = content / rel
    text = file.read_text()
    kinds = ["truncate", "type", "huge number", "deep", "huge array", "remove key", "delete file",
             "symlink loop", "fifo", "extra file", "duplicate"]
    weights = [12, 20, 20, 6, 6, 10, 3, 5, 5, 4, 9]
    kind = rng.choices(kinds, weights)[0]
    if kind == "truncate":
        cut = rng.randrange(len(text))
        file.write_text(text[:cut])
        return f"{rel}: cut at byte {cut}"
    if kind == "delete file":
        file.unlink()
        return f"{rel}: deleted"
    if kind == "symlink loop":
        if rng.random() < 0.5:
            file.unlink()
            os.symlink(file.name, file)
            return f"{rel}: a link to itself"
        a, b = file.parent / "loop.json", file.parent / "loop2.json"
        os.symlink(b.name, a)
        os.symlink(a.name, b)
        return f"{file.parent.relative_to(content).as_posix()}: a loop of two links"
    if kind == "fifo":
        if rng.random() < 0.5:
            file.unlink()
            os.mkfifo(file)
            return f"{rel}: a FIFO"
        os.mkfifo(file.parent / "fifo.json")
        return f"{file.parent.relative_to(content).as_posix()}: a FIFO beside it"
    if kind == "extra file":
        (file.parent / "extra.json").write_text(rng.choice(["", "{", "[]", "{}", "null", text[: len(text) // 2], text]))
        return f"{file.parent.relative_to(content).as_posix()}: an extra file"
    doc = json.loads(text)
    nodes = list(walk(doc))
    if kind == "type":
        path, _ = rng.choice(nodes)
        raw = rng.choice(OTHER_VALUES)
        file.write_text(replace_at(doc, path, raw))
        return f"{rel}: {list(path)} = {raw[:40]}"
    if kind == "huge number":
        numbers = [p for p, v in nodes if isinstance(v, (int, float)) and not isinstance(v, bool)]
        path = rng.choice(numbers) if numbers else rng.choice(nodes)[0]
        raw = rng.choice(HUGE_NUMBERS)
        file.write_text(replace_at(doc, path, raw))
        return f"{rel}: {list(path)} = {raw}"
    if kind == "deep":
        path, value = rng.choice(nodes)
        depth = rng.choice([100, 127, 128, 129, 500, 100000])
        raw = "[" * depth + json.dumps(value) + "]" * depth
        file.write_text(replace_at(doc, path, raw))
        return f"{rel}: {list(path)} nested {depth} deep"
    if kind == "huge array":
        arrays = [(p, v) for p, v in nodes if isinstance(v, list) and v]
        path, value = rng.choice(arrays) if arrays else ((), [doc])
        item = json.dumps(value[0])
        # Up to some tens of megabytes of text: past the reader's bound, within this script's memory.
        copies = min(rng.choice([1000, 10000, 100000, 1000000]), max(1, 30_000_000 // len(item)))
        raw = "[" + ",".join([item] * copies) + "]"
        file.write_text(replace_at(doc, path, raw))
        return f"{rel}: {list(path)} holds {copies} copies of its first item"
    if kind == "remove key":
        keyed = [p for p, _ in nodes if p and isinstance(p[-1], str)]
        if not keyed:
            file.write_text("{}")
            return f"{rel}: emptied"
        path = rng.choice(keyed)
        file.write_text(delete_at(doc, path))
        return f"{rel}: {list(path)} removed"
    # duplicate: an item of an array twice (names taken twice, scenes twice, ...)
    items = [p for p, _ in nodes if p and isinstance(p[-1], int)]
    if not items:
        file.write_text(text + text)
        return f"{rel}: written twice"
    path = rng.choice(items)
    parent = doc
    for step in path[:-1]:
        parent = parent[step]
    parent.insert(path[-1], parent[path[-1]])
    file.write_text(json.dumps(doc))
    return f"{rel}: {list(path)} twice"


def copy_case(src, dst):
    """A copy of a broken content folder: links stay links and FIFOs FIFOs (a copy would wait on them)."""
    for folder, dirs, files in os.walk(src):
        rel = Path(folder).relative_to(src)
        (dst / rel).mkdir(parents=True, exist_ok=True)
        for name in dirs + files:
            s, d = Path(folder) / name, dst / rel / name
            if s.is_symlink():
                os.symlink(os.readlink(s), d)
                if name in dirs:
                    dirs.remove(name)
            elif s.is_fifo():
                os.mkfifo(d)
            elif s.is_file():
                shutil.copy2(s, d)


class Limits:
    def __init__(self, seconds, memory_mb, sanitized):
        self.seconds = seconds
        self.memory_mb = memory_mb
        self.sanitized = sanitized

    def env(self):
        env = dict(os.environ)
        if self.sanitized:
            asan = env.get("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1")
            env["ASAN_OPTIONS"] = asan + f":rss_limit_mb={self.memory_mb}:allocator_may_return_null=0"
            env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
            env.setdefault("LSAN_OPTIONS", f"suppressions={ROOT / 'scripts' / 'lsan.supp'}:print_suppressions=0")
        return env

    def preexec(self):
        os.setsid()
        if not self.sanitized:
            limit = self.memory_mb << 20
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def run(argv, cwd, limits):
    """(exit status or None for a signal, 'hang' or '', stderr, seconds, peak resident MB)."""
    err_path = Path(cwd) / "stderr.txt"
    with open(err_path, "wb") as err, open(os.devnull, "wb") as out:
        start = time.monotonic()
        p = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=limits.env(),
                             preexec_fn=limits.preexec)
        hang = ""
        while True:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() - start > limits.seconds:
                hang = "hang"
                os.killpg(p.pid, signal.SIGKILL)
                pid, status, usage = os.wait4(p.pid, 0)
                break
            time.sleep(0.01)
        p.returncode = 0  # reaped above
        seconds = time.monotonic() - start
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else None
    return code, hang, err_path.read_text(errors="replace"), seconds, usage.ru_maxrss / 1024.0


def problem_lines(stderr):
    return [line for line in stderr.splitlines() if line.startswith("crumblo: ")]


def crashed(code, stderr):
    return code not in (0, 1, 2) or "Sanitizer" in stderr or "runtime error:" in stderr


def one(number, args, limits, content_src):
    rng = random.Random(args.seed * 1_000_003 + number)
    work = Path(tempfile.mkdtemp(prefix=f"crumblo-mutation-{number}-"))
    try:
        content = work / "content"
        shutil.copytree(content_src, content, symlinks=True)
        what = mutate(content, rng)
        v = run([args.game, "--validate-content", "--content", str(content)], work, limits)
        data = work / "data"
        data.mkdir()
        g = run([args.game, "--headless", "--autoplay", "1", "--seconds", str(args.game_seconds), "--content",
                 str(content), "--data-dir", str(data)], work, limits)
        faults = []
        for name, (code, hang, err, _, _) in (("validator", v), ("game", g)):
            if hang:
                faults.append(f"the {name} ran past {limits.seconds} s")
            elif crashed(code, err):
                faults.append(f"the {name} crashed (exit {code}): " + " / ".join(err.strip().splitlines()[-3:])[:400])
        if not faults:
            if v[0] == 0 and g[0] not in (0, 1):
                faults.append(f"the validator passed it, the game exited {g[0]}: " + " / ".join(problem_lines(g[2]))[:300])
            elif v[0] == 2 and (g[0] != 2 or problem_lines(g[2]) != problem_lines(v[2])):
                faults.append("the validator refused it, the game " +
                              (f"exited {g[0]}" if g[0] != 2 else "said otherwise") + ": validator " +
                              " / ".join(problem_lines(v[2]))[:200] + " | game " + " / ".join(problem_lines(g[2]))[:200])
            elif v[0] not in (0, 2):
                faults.append(f"the validator exited {v[0]}")
        if faults and args.keep:
            keep = Path(args.keep) / f"{number:05d}"
            shutil.rmtree(keep, ignore_errors=True)
            keep.mkdir(parents=True)
            copy_case(content, keep / "content")
            (keep / "what.txt").write_text(what + "\n" + "\n".join(faults) + "\n")
        return {"number": number, "what": what, "faults": faults, "refused": v[0] == 2, "unwon": v[0] == 0 and g[0] == 1,
                "seconds": max(v[3], g[3]), "mb": max(v[4], g[4])}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--game", default=str(ROOT / "build-sanitize" / "crumblo"))
    ap.add_argument("--content", default=str(ROOT / "content"))
    ap.add_argument("--count", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--only", type=int, help="make and check only this mutation")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--timeout", type=float, default=10.0, help="seconds each run may take")
    ap.add_argument("--memory-mb", type=int, default=3072)
    ap.add_argument("--game-seconds", type=float, default=30.0, help="game time the bot has for its level")
    ap.add_argument("--sanitized", choices=["auto", "yes", "no"], default="auto")
    ap.add_argument("--keep", default="", help="a folder for the failed cases")
    args = ap.parse_args()
    args.game = str(Path(args.game).resolve())

    sanitized = args.sanitized == "yes"
    if args.sanitized == "auto":
        probe = subprocess.run(["nm", "-D", args.game], capture_output=True, text=True)
        sanitized = "__asan_init" in probe.stdout or "sanitize" in args.game
    limits = Limits(args.timeout, args.memory_mb, sanitized)
    numbers = [args.only] if args.only is not None else list(range(args.count))

    results, lock = [], threading.Lock()
    started = time.monotonic()

    def task(n):
        r = one(n, args, limits, Path(args.content))
        with lock:
            results.append(r)
            if r["faults"]:
                print(f"mutation {n}: {r['what']}: " + "; ".join(r["faults"]), flush=True)
            elif len(results) % 250 == 0:
                print(f"{len(results)} of {len(numbers)} done", flush=True)
        return r

    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        list(pool.map(task, numbers))

    failed = [r for r in results if r["faults"]]
    refused = sum(r["refused"] for r in results)
    slowest = max(results, key=lambda r: r["seconds"])
    biggest = max(results, key=lambda r: r["mb"])
    unwon = sum(r["unwon"] and not r["faults"] for r in results)
    print(f"mutations: {len(results)}, refused by the validator and the game alike: {refused}, "
          f"passed by the validator and played by the game: {len(results) - refused - len(failed)} "
          f"(the bot did not win its level in {unwon}), failed: {len(failed)}")
    print(f"limits: {limits.seconds:.0f} s and {limits.memory_mb} MB a run ({'AddressSanitizer rss_limit_mb' if sanitized else 'RLIMIT_AS'}); "
          f"slowest run {slowest['seconds']:.2f} s (mutation {slowest['number']}: {slowest['what'][:80]}), "
          f"largest {biggest['mb']:.0f} MB resident (mutation {biggest['number']}); "
          f"{time.monotonic() - started:.0f} s in all with {args.jobs} jobs")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
