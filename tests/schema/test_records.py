"""Every kind of record the tools write, read from the files as a user has them and validated against the
JSON Schema it names (docs/schema); records broken on purpose are refused, each for what is wrong."""

import copy
import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

SCHEMAS = pathlib.Path(__file__).resolve().parents[2] / "docs" / "schema"
sys.path.insert(0, str(SCHEMAS))
import validate  # noqa: E402  (the validator beside the schemas, as a user runs it)

BATCH = os.environ["VELTRANE_BATCH"]
SWEEP = os.environ["VELTRANE_SWEEP"]
PLOT = os.environ["VELTRANE_PLOT"]
BASE = "https://oxvelda.com/veltrane/schema/2/"


def run(*args, cwd):
    done = subprocess.run([str(a) for a in args], cwd=cwd, capture_output=True, text=True, check=False)
    assert done.returncode == 0, f"{args}: {done.stderr}"
    return done.stdout


@pytest.fixture(scope="module")
def made(tmp_path_factory):
    """Files of every kind that carries a record, by what they are."""
    d = tmp_path_factory.mktemp("records")
    files = {}
    (d / "batch.json").write_text(run(BATCH, "--seed", 3, "--free", 2000, "--cycles", 200, "--json", cwd=d))
    files["veltrane-batch --json"] = d / "batch.json"
    run(BATCH, "--seed", 3, "--free", 2000, "--cycles", 200, "--warmup", 50, "--blocks", 30, "--count-from", 5,
        "--dump", "dump.csv", "--series", "series.csv", "--every", 50, "--shot", "shot.bmp", cwd=d)
    files.update({"a dump's record": d / "dump.csv.json", "a series' record": d / "series.csv.json",
                  "a BMP shot's record": d / "shot.bmp.json"})
    run(BATCH, "--seed", 3, "--free", 2000, "--cycles", 100, "--shot", "strikes.png", "--view", "strikes", "--caption",
        cwd=d)
    files["a PNG shot of the teaching view, captioned"] = d / "strikes.png"
    if shutil.which("ffmpeg") and shutil.which("ffprobe"):
        run(BATCH, "--seed", 3, "--free", 2000, "--cycles", 40, "--every", 20, "--movie", "run.mkv", "--lossless", cwd=d)
        files["a movie's record"] = d / "run.mkv.json"
    plan = ["--free", "1000,2000", "--distribution", 2, "--seeds", "1..2", "--cycles", 300, "--warmup", 100]
    run(SWEEP, *plan, "--blocks", 100, "--out", "t.csv", "--summary", "s.csv", "--series-dir", "runs", cwd=d)
    files.update({"a sweep's table": d / "t.csv.json", "a sweep's summary": d / "s.csv.json",
                  "a sweep's blocks table": d / "t.blocks.csv.json", "a sweep run's series": d / "runs" / "run-1.csv.json"})
    for k in (1, 2):
        run(SWEEP, *plan, "--shard", f"{k}/2", "--out", f"part{k}.csv", cwd=d)
    run(SWEEP, "--merge", "merged.csv", "part1.csv", "part2.csv", cwd=d)
    files.update({"a shard": d / "part1.csv.json", "a merged table": d / "merged.csv.json"})
    run(PLOT, "series.csv", "-o", "series.png", cwd=d)
    run(PLOT, "t.csv", "-o", "sweep.svg", cwd=d)
    run(PLOT, "t.blocks.csv", "-o", "blocks.pdf", cwd=d)
    files.update({"a figure of a series (PNG)": d / "series.png", "a figure of a sweep (SVG)": d / "sweep.svg",
                  "a figure of a blocks table (PDF)": d / "blocks.pdf"})
    return files


def records(path):
    return [(where, record) for where, record, _ in validate.records_in(path)]


def test_every_record_names_its_schema_and_is_valid_under_it(made):
    for what, path in made.items():
        for where, record in records(path):
            assert isinstance(record, dict) and record.get("$schema", "").startswith(BASE), f"{what} {where}: names no schema"
            assert validate.problems(record, record["$schema"]) == [], f"{what} {where}"
            # The record of how the file was made names its schema too, wherever it stands.
            inner = record.get("provenance", record)
            assert inner["$schema"] == BASE + "record.json", f"{what} {where}"
    if "a movie's record" not in made:
        pytest.skip("every record but a movie's: ffmpeg is not installed (scripts/deps.sh installs it)")


def test_a_python_sweeps_record_is_a_sweeps_record():
    veltrane = pytest.importorskip("veltrane", reason="the Python module is not built (python3-dev, pybind11-dev)")
    rows = veltrane.sweep(free=[1000, 2000], distribution=2, seeds=range(1, 3), cycles=200, warmup=50)
    assert rows.record["$schema"] == BASE + "record.json" and rows.record["plan"]["free"] == ["1000", "2000"]
    assert validate.problems(rows.record, rows.record["$schema"]) == []
    # A shard's and the merge of the shards'.
    parts = [veltrane.sweep(free=[1000, 2000], distribution=2, seeds=range(1, 3), cycles=200, warmup=50, blocks=50,
                            shard=(k, 2)) for k in (1, 2)]
    merged = veltrane.merge(parts)
    assert parts[1].record["shard"] == "2/2" and merged.record["parts"] == ["1/2", "2/2"]
    for record in (parts[1].record, merged.record):
        assert validate.problems(record, record["$schema"]) == []


def test_a_figure_keeps_the_record_of_its_table_valid_and_an_older_one_as_it_was(made, tmp_path):
    (_, figure), = records(made["a figure of a sweep (SVG)"])
    assert figure["source"]["provenance"]["plan"]["free"] == ["1000", "2000"]
    assert validate.problems(figure["source"]["provenance"], BASE + "record.json") == []
    # A table whose record is of the first schema (no "schema", the warm-up in the plan): the figure holds
    # it as it was, and is valid.
    shutil.copy(made["a sweep's table"].with_suffix(""), tmp_path / "old.csv")
    old = json.loads(made["a sweep's table"].read_text())
    first = old["provenance"]
    for key in ("$schema", "schema", "blocks", "settle_tolerance"):
        first.pop(key, None)
    first["plan"]["warmup"] = first.pop("warmup")
    (tmp_path / "old.csv.json").write_text(json.dumps({"provenance": first}))
    run(PLOT, "old.csv", "-o", "old.svg", cwd=tmp_path)
    (_, figure), = records(tmp_path / "old.svg")
    assert figure["source"]["provenance"] == first
    assert validate.problems(figure, figure["$schema"]) == []


def without_names(value):
    if isinstance(value, dict):
        return {k: without_names(v) for k, v in value.items() if k != "$schema"}
    if isinstance(value, list):
        return [without_names(v) for v in value]
    return value


def test_records_written_before_their_schemas_were_named_are_valid_too(made):
    # As this version wrote them before "$schema": each under the schema its kind of file takes.
    for what, path in made.items():
        for (where, record, taken) in validate.records_in(path):
            if what == "veltrane-batch --json":
                taken = BASE + "batch-run.json"
            assert validate.problems(without_names(record), taken) == [], f"{what} {where}"


def edited(record, path, value):
    """The record with the field at path (keys and indexes) set to value, or removed when value is DROP."""
    changed = copy.deepcopy(record)
    at = changed
    for key in path[:-1]:
        at = at[key]
    if value is DROP:
        del at[path[-1]]
    else:
        at[path[-1]] = value
    return changed


DROP = object()
SHA = "0" * 64

# What is broken, in which record, and the words of the refusal.
BROKEN = [
    ("a dump's record", "no program", ["provenance", "program"], DROP, "'program' is a required property"),
    ("a dump's record", "the layout's number as text", ["provenance", "schema"], "2", "provenance/schema"),
    ("a dump's record", "a date without its zone", ["provenance", "date"], "2027-01-02T19:42:37", "provenance/date"),
    ("a dump's record", "a build that names no commit", ["provenance", "build"], "git 0c7e7bd", "provenance/build"),
    ("a dump's record", "a warm-up below 0", ["provenance", "warmup"], -1, "provenance/warmup"),
    ("a dump's record", "the seed as a number", ["provenance", "parameters", "seed"], 3, "provenance/parameters/seed"),
    ("a dump's record", "distribution 5", ["provenance", "parameters", "distribution"], 5, "provenance/parameters/distribution"),
    ("a dump's record", "a field no schema knows", ["provenance", "colour"], "red", "'colour' was unexpected"),
    ("a dump's record", "another schema's name", ["provenance", "$schema"], BASE + "sweep.json", "provenance/$schema"),
    ("a dump's record", "no parameters", ["provenance", "parameters"], DROP, "'parameters' is a required property"),
    ("a dump's record", "the record not an object", ["provenance"], [], "provenance"),
    ("a sweep's table", "a plan without its runs", ["provenance", "plan", "runs"], DROP, "'runs' is a required property"),
    ("a sweep's table", "the seeds as a list", ["provenance", "plan", "seeds"], [1, 2], "provenance/plan/seeds"),
    ("a sweep's table", "shard 0/2", ["provenance", "shard"], "0/2", "provenance/shard"),
    ("a sweep's table", "an empty list of diameters", ["provenance", "plan", "diameter"], [], "provenance/plan/diameter"),
    ("a sweep's table", "a run's number without the run", ["provenance", "run"], 1, "'parameters' is a dependency of 'run'"),
    ("a sweep run's series", "run 0", ["provenance", "run"], 0, "provenance/run"),
    ("a sweep run's series", "a start beyond the count", ["provenance", "start_cycle"], 2**31, "provenance/start_cycle"),
    ("a sweep's summary", "no blocks", ["provenance", "blocks"], DROP, "'blocks' is a required"),
    ("a sweep's summary", "a tolerance below 0", ["provenance", "settle_tolerance"], -0.05, "provenance/settle_tolerance"),
    ("a figure of a sweep (SVG)", "a SHA-256 that is not one", ["source", "sha256"], "xyz", "source/sha256"),
    ("a figure of a sweep (SVG)", "the table's record broken", ["source", "provenance", "version"], "one",
     "source/provenance/version"),
    ("a figure of a sweep (SVG)", "a figure with a seed", ["seed"], "3", "'seed' was unexpected"),
    ("veltrane-batch --json", "a verdict not one of the three", ["verdict"], "settled", "verdict"),
    ("veltrane-batch --json", "the old rule's settled", ["settled"], True, "'settled' was unexpected"),
    ("veltrane-batch --json", "a p-value above 1", ["drift", "drift_p_value"], 1.5, "drift/drift_p_value"),
    ("veltrane-batch --json", "a block with strikes below 0", ["blocks", 0, "strikes"], -1, "blocks/0/strikes"),
    ("veltrane-batch --json", "a rate that is text", ["strikes_per_1000_cycles"], "415", "strikes_per_1000_cycles"),
    ("veltrane-batch --json", "a seed beyond a double as a number", ["seed"], 2**60, "seed"),
    ("veltrane-batch --json", "a measure missing", ["measured_strikes"], DROP, "'measured_strikes' is a required"),
    ("veltrane-batch --json", "a sweep's plan in a run's record", ["provenance", "plan"], {}, "provenance"),
]


@pytest.mark.parametrize("what,broken,path,value,said", BROKEN, ids=[b[1] for b in BROKEN])
def test_a_record_broken_on_purpose_is_refused_for_what_is_wrong(made, what, broken, path, value, said):
    (where, record, taken), = validate.records_in(made[what])
    uri = record.get("$schema", taken)
    assert validate.problems(record, uri) == [], "the record as written is valid"
    found = validate.problems(edited(record, path, value), uri)
    assert found, f"{broken}: accepted"
    assert any(said in line for line in found), f"{broken}: {found}"


def test_the_page_for_browsers_picture_record():
    uri = BASE + "page-picture.json"
    record = {"$schema": uri, "program": "veltrane.html", "link": "file:///usr/share/veltrane/web/veltrane.html#free=10000&seed=7",
              "run": "veltrane-batch --free 10000 --seed 7 --cycles 20", "cycles": 20, "collisions": 3}
    assert validate.problems(record, uri) == []
    for path, value, said in ((["program"], "veltrane", "program"), (["cycles"], -1, "cycles"),
                              (["run"], "veltrane --seed 7", "run"), (["link"], DROP, "'link' is a required")):
        found = validate.problems(edited(record, path, value), uri)
        assert any(said in line for line in found), found


def test_the_validator_says_which_file_is_valid_and_what_is_wrong(made, tmp_path):
    script = SCHEMAS / "validate.py"
    good = subprocess.run([sys.executable, script, made["a sweep's table"], made["a figure of a series (PNG)"]],
                          capture_output=True, text=True, check=False)
    assert good.returncode == 0, good.stderr
    assert good.stdout.count(": valid under " + BASE) == 2
    record = json.loads(made["a dump's record"].read_text())
    (tmp_path / "broken.csv.json").write_text(json.dumps(edited(record, ["provenance", "warmup"], "0")))
    bad = subprocess.run([sys.executable, script, tmp_path / "broken.csv.json"], capture_output=True, text=True,
                         check=False)
    assert bad.returncode == 1
    assert "provenance/warmup: '0' is not of type 'integer'" in bad.stderr
    (tmp_path / "plain.csv").write_text("a,b\n1,2\n")
    none = subprocess.run([sys.executable, script, tmp_path / "plain.csv"], capture_output=True, text=True, check=False)
    assert none.returncode == 2 and "no record" in none.stderr


def test_every_schema_is_a_valid_schema_and_names_itself():
    store = validate.schemas()
    assert sorted(store) == sorted(BASE + name for name in ("record.json", "record-file.json", "batch-run.json",
                                                            "page-picture.json"))
    for uri, schema in store.items():
        validate.jsonschema.validators.validator_for(schema).check_schema(schema)
        assert schema["$id"] == uri
