#!/usr/bin/env python3
"""Every compiler command of the build keeps the engine's floating point exact: -ffp-contract=off the last
word on contraction, -fno-fast-math with nothing after it that loosens it again; and, in a hardened
build, every one carries the hardening flags.

Usage: build_flags_test.py BUILD_DIR [hardened]"""

import json
import pathlib
import shlex
import sys

LOOSE = ("-ffast-math", "-Ofast", "-funsafe-math-optimizations", "-ffinite-math-only", "-fassociative-math",
         "-freciprocal-math")
HARDENING = ("-fstack-protector-strong", "-D_FORTIFY_SOURCE=2", "-Werror=format-security")


def faults(words, hardened):
    found = []
    contraction = [w for w in words if w.startswith("-ffp-contract=")]
    if not contraction or contraction[-1] != "-ffp-contract=off":
        found.append("the last -ffp-contract is " + (contraction[-1] if contraction else "missing"))
    if "-fno-fast-math" not in words:
        found.append("no -fno-fast-math")
    else:
        after = words[len(words) - 1 - words[::-1].index("-fno-fast-math"):]
        found += [f"{w} after -fno-fast-math" for w in after if w in LOOSE]
    if hardened:
        found += [f"without {flag}" for flag in HARDENING if flag not in words]
    return found


def main(argv):
    build = pathlib.Path(argv[1])
    hardened = len(argv) > 2 and argv[2] == "hardened"
    commands = json.loads((build / "compile_commands.json").read_text())
    engine = [c for c in commands if "/engine/src/" in c["file"]]
    if len(commands) < 50 or not engine:
        print(f"FAIL: {len(commands)} commands, {len(engine)} of the engine: not the whole build")
        return 1
    failed = 0
    for c in commands:
        words = shlex.split(c["command"]) if "command" in c else c["arguments"]
        for fault in faults(words, hardened):
            print(f"FAIL: {c['file']}: {fault}")
            failed += 1
    print(f"{len(commands)} commands ({len(engine)} of the engine): {failed} faults" +
          (", hardened" if hardened else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
