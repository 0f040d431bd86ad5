#!/usr/bin/env python3
"""Every recorded dice case, common and of each game system, through sonorite-dice: the text on
standard output and exit 0 for a command, nothing and exit 1 for another line."""
import pathlib
import subprocess
import sys
import tomllib


def main() -> int:
    program, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    failures = 0
    run = 0
    for path in sorted(folder.rglob("*.toml")):
        with path.open("rb") as stream:
            cases = tomllib.load(stream)["test"]
        for index, case in enumerate(cases, 1):
            arguments = [program]
            if "game_system" in case:
                arguments += ["--system", case["game_system"]]
            if case["rands"]:
                faces = ",".join(f"{r['sides']}:{r['value']}" for r in case["rands"])
                arguments += ["--rands", faces]
            arguments += ["--", case["input"]]
            answer = subprocess.run(arguments, capture_output=True, text=True, timeout=10)
            expected_code = 0 if case["output"] else 1
            expected_text = case["output"] + "\n" if case["output"] else ""
            run += 1
            if answer.returncode != expected_code or answer.stdout != expected_text:
                failures += 1
                print(f"FAIL {path.name} case {index}: {case['input']!r}")
                print(f"  expected exit {expected_code}: {expected_text!r}")
                print(f"  got      exit {answer.returncode}: {answer.stdout!r} {answer.stderr!r}")
    print(f"{run - failures} passed, {failures} failed")
    return 1 if failures or run == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
