"""State files between Python and veltrane-batch: a run saved after N cycles by either and continued to M
by either ends with the pinned fingerprint of the uninterrupted run; a damaged file is a ValueError naming
it, and the simulation it was to replace is left as it was."""

import os
import struct
import subprocess

import numpy as np
import pytest

import veltrane

BATCH = os.environ["VELTRANE_BATCH"]

# Rows of the engine's pinned runs (tests/engine/pinned_runs.h): the run, its collisions and the
# fingerprint of every granule's X, Y and Angle bits and of the collisions.
PINNED = [
    dict(distribution=1, diameter=0.01, step=0.005, flux=500, free=10000, cycles=400, seed=1,
         collisions=861, fingerprint=0x6d915f3c4917e2cf),
    dict(distribution=2, diameter=0.02, step=0.001, flux=300, free=5000, cycles=400, seed=4,
         collisions=95, fingerprint=0x9069270465c2bc31),
    dict(distribution=3, diameter=0.01, step=0.0005, flux=500, free=10000, cycles=400, seed=5,
         collisions=106, fingerprint=0x2aadcbd2d83f219f),
    dict(distribution=4, diameter=0.03, step=0.015, flux=500, free=1000, cycles=400, seed=8,
         collisions=511, fingerprint=0x1d69a966785dafe8),
]


def fingerprint(sim):
    """FNV-1a over the 64-bit words of X, Y and Angle of every granule, then the collisions, each word
    from its least significant byte up (as the engine's tests take it)."""
    words = np.stack([sim.x, sim.y, sim.angle], axis=1).astype("<f8").tobytes() + struct.pack("<q", sim.collisions)
    h = 0xcbf29ce484222325
    for b in words:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def batch(*args, ok=True):
    done = subprocess.run([BATCH, *map(str, args)], capture_output=True, text=True, check=False)
    if ok:
        assert done.returncode == 0, done.stderr
    return done


def run_options(c):
    return ["--free", c["free"], "--flux", c["flux"], "--diameter", repr(c["diameter"]), "--step", repr(c["step"]),
            "--distribution", c["distribution"], "--seed", c["seed"]]


# Who saves after N cycles and who continues to the end.
WAYS = [("python", "python"), ("python", "batch"), ("batch", "python"), ("batch", "batch")]


@pytest.mark.parametrize("c", PINNED, ids=lambda c: f"distribution{c['distribution']}")
@pytest.mark.parametrize("saver,opener", WAYS, ids=lambda w: w)
def test_saved_anywhere_continued_anywhere_ends_with_the_pinned_fingerprint(c, saver, opener, tmp_path):
    saved_at = c["cycles"] // 3
    first, last = tmp_path / "first.veltrane-state", tmp_path / "last.veltrane-state"
    if saver == "python":
        sim = veltrane.Simulation(free=c["free"], flux=c["flux"], diameter=c["diameter"], step=c["step"],
                                  distribution=c["distribution"], seed=c["seed"])
        sim.run(saved_at)
        sim.save(first)
    else:
        batch(*run_options(c), "--cycles", saved_at, "--state-out", first)
    if opener == "python":
        end = veltrane.Simulation.load(first)
        assert end.cycles == saved_at
        end.run(c["cycles"] - saved_at)
        assert end.command() == f"veltrane-batch --state-in {first} --cycles {c['cycles'] - saved_at}"
    else:
        batch("--state-in", first, "--cycles", c["cycles"] - saved_at, "--state-out", last)
        end = veltrane.Simulation.load(last)
    assert end.cycles == c["cycles"]
    assert end.collisions == c["collisions"]
    assert fingerprint(end) == c["fingerprint"]


def test_bytes_round_trip_and_the_generator_goes_on():
    sim = veltrane.Simulation(free=2000, flux=200, distribution=2, seed=9)
    sim.run(33)
    data = sim.to_bytes()
    again = veltrane.Simulation.from_bytes(data)
    assert again.to_bytes() == data
    assert fingerprint(again) == fingerprint(sim)
    # Continued, both go the same way.
    sim.run(50)
    again.run(50)
    assert fingerprint(again) == fingerprint(sim)
    with pytest.raises(ValueError, match="opened from bytes"):
        again.command()


def spoiled(data, at, value):
    out = bytearray(data)
    out[at] ^= value
    return bytes(out)


def test_a_damaged_file_is_refused_naming_it_and_nothing_changes(tmp_path):
    good = veltrane.Simulation(free=1000, flux=100, seed=3)
    good.run(20)
    data = good.to_bytes()
    cases = {
        "cut.veltrane-state": (data[:len(data) // 2], "truncated"),
        "flipped.veltrane-state": (spoiled(data, len(data) // 2, 8), "checksum does not match"),
        "foreign.veltrane-state": (b"index,X,Y\n1,2,3\n", "not a Veltrane state file"),
        "newer.veltrane-state": (data[:19] + struct.pack("<I", 7) + data[23:], "newer Veltrane (state file version 7"),
    }
    for name, (content, said) in cases.items():
        path = tmp_path / name
        path.write_bytes(content)
        with pytest.raises(ValueError) as refused:
            veltrane.Simulation.load(path)
        assert f'Cannot open state file "{path}": ' in str(refused.value)
        assert said in str(refused.value)
        with pytest.raises(ValueError, match=said.replace("(", r"\(")):
            veltrane.Simulation.from_bytes(content)
    # The simulation that was there goes on as before.
    assert good.to_bytes() == data


def test_save_replaces_a_file_whole_and_says_why_it_cannot(tmp_path):
    sim = veltrane.Simulation(free=1000, flux=100, seed=3)
    path = tmp_path / "a.veltrane-state"
    path.write_bytes(b"old")
    sim.save(str(path))
    assert path.read_bytes() == sim.to_bytes()
    with pytest.raises(OSError, match="Cannot write file"):
        sim.save(tmp_path / "no" / "such" / "folder.veltrane-state")
