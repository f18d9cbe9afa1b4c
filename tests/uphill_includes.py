#!/usr/bin/env python3
"""An #include that runs uphill fails the build of its layer.

For each case a throwaway source with one #include is compiled with the
exact command the build uses for a real source of the layer (taken from the
build's compile_commands.json), so it is the layers' real include settings
that are tried, not a copy of them. An uphill include must fail with the
header not found; a downhill one must compile, which shows that the command
itself works.

The throwaway file lies in a scratch folder shaped like the source tree
(scratch/src/LAYER/Throwaway.cpp) rather than in src/, where a build running
beside the test would take it for a source of the layer.
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import tempfile

# (layer, header, may it be included). The layers from the bottom up:
# engine, replay, app, play, screens, platform; scores beside them on replay.
CASES = [
    ("engine", "replay/Script.h", False),
    ("engine", "app/GameState.h", False),
    ("engine", "engine/Node.h", True),
    ("replay", "app/GameMode.h", False),
    ("replay", "engine/KeyCode.h", True),
    ("app", "play/PlayField.h", False),
    ("app", "screens/MainMenuScene.h", False),
    ("app", "platform/Session.h", False),
    ("app", "replay/GameModes.h", True),
    ("app", "engine/Director.h", True),
    ("play", "screens/GameOverPanel.h", False),
    ("play", "platform/Snapshot.h", False),
    ("play", "app/Screen.h", True),
    ("screens", "platform/Session.h", False),
    ("screens", "play/PlayField.h", True),
    ("platform", "scores/Board.h", False),
    ("platform", "screens/SceneRegistry.h", True),
    ("scores", "engine/KeyCode.h", False),
    ("scores", "app/GameState.h", False),
    ("scores", "play/PlayField.h", False),
    ("scores", "replay/Script.h", True),
]


def layer_command(commands, source_dir, layer):
    """The compile command of a real source directly in src/LAYER/."""
    folder = os.path.join(source_dir, "src", layer) + os.sep
    for entry in sorted(commands, key=lambda e: e["file"]):
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(folder) and os.sep not in path[len(folder):]:
            return entry, path
    return None, None


def throwaway_command(entry, real_source, throwaway):
    """The real command with the throwaway file in place of the real one,
    checking only (no object file, no dependency file)."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD", "-c"):
            continue
        if os.path.normpath(os.path.join(entry["directory"], a)) == real_source:
            a = throwaway
        out.append(a)
    return out + ["-fsyntax-only"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="a configured build folder")
    parser.add_argument("--source", required=True, help="the source tree")
    args = parser.parse_args()
    with open(os.path.join(args.build, "compile_commands.json")) as f:
        commands = json.load(f)
    scratch = tempfile.mkdtemp(prefix="uphill-", dir=os.path.abspath(args.build))

    def run(index, case):
        layer, header, allowed = case
        entry, real = layer_command(commands, os.path.abspath(args.source), layer)
        if not entry:
            # The service is built only where its libraries are installed.
            if layer == "scores":
                return "skipped"
            return f"{layer}: no source of the layer in compile_commands.json"
        folder = os.path.join(scratch, str(index), "src", layer)
        os.makedirs(folder)
        throwaway = os.path.join(folder, "Throwaway.cpp")
        with open(throwaway, "w") as f:
            f.write(f'#include "{header}"\n')
        done = subprocess.run(throwaway_command(entry, real, throwaway), cwd=entry["directory"],
                              capture_output=True, text=True)
        said = done.stderr.strip().splitlines()
        if allowed and done.returncode != 0:
            return f"{layer} including {header} should build, and fails:\n  " + "\n  ".join(said[:5])
        if not allowed:
            if done.returncode == 0:
                return f"{layer} including {header} runs uphill, and builds"
            # GCC says "No such file or directory", clang "file not found".
            if not any(header in line and ("No such file" in line or "file not found" in line)
                       for line in said):
                return (f"{layer} including {header} fails, but not for want of the header:\n  "
                        + "\n  ".join(said[:5]))
        return None

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        outcomes = list(pool.map(run, range(len(CASES)), CASES))
    subprocess.run(["rm", "-rf", scratch])
    faults = [f for f in outcomes if f and f != "skipped"]
    for fault in faults:
        print("FAIL:", fault)
    skipped = outcomes.count("skipped")
    if skipped:
        print(f"{skipped} includes of the scores service not tried: it isn't built here")
    print(f"{len(CASES) - skipped - len(faults)} includes were taken or refused as their layers say")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
