#!/usr/bin/env python3
"""Checks the records of Veltrane Simulator's files against their JSON Schemas, offline.

    python3 validate.py FILE...              # each FILE: a record file (FILE.json), veltrane-batch --json
                                             # output, a PNG, an SVG or a PDF that holds a record
    python3 validate.py --schema record.json FILE...   # a record that does not name its schema

Each record names its schema in "$schema"; the schemas are the *.json files beside this script (in the
package: /usr/share/veltrane/schema). Records written before their schemas were named lack "$schema":
a file beside a file is then taken as record-file.json, a record inside a picture as record.json.
Exit status: 0 every record valid, 1 a record not valid, 2 a file without a record or that does not read.
Needs python3-jsonschema (4.10 or later).
"""

import html
import json
import pathlib
import re
import struct
import sys
import zlib

import jsonschema

HERE = pathlib.Path(__file__).resolve().parent
BASE = "https://oxvelda.com/veltrane/schema/2/"
RECORD = BASE + "record.json"
RECORD_FILE = BASE + "record-file.json"


def schemas(folder=HERE):
    """Every schema of the folder, by its $id."""
    found = {}
    for path in sorted(folder.glob("*.json")):
        schema = json.loads(path.read_text(encoding="utf-8"))
        found[schema["$id"]] = schema
    return found


def validator(uri, store=None):
    """A validator for the schema named uri that resolves every $ref among the folder's schemas."""
    store = store if store is not None else schemas()
    if uri not in store:
        raise KeyError(f'no schema "{uri}" here (the schemas are {", ".join(sorted(store))})')
    schema = store[uri]
    cls = jsonschema.validators.validator_for(schema)
    try:
        from referencing import Registry, Resource  # jsonschema 4.18 and later
        registry = Registry().with_resources((u, Resource.from_contents(s)) for u, s in store.items())
        return cls(schema, registry=registry)
    except ImportError:
        return cls(schema, resolver=jsonschema.RefResolver(uri, schema, store=store))


def png_texts(data):
    """The tEXt, zTXt and iTXt chunks of a PNG: keyword -> text."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    texts, at = {}, 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"tEXt":
            key, _, text = body.partition(b"\0")
            texts[key.decode("latin-1")] = text.decode("latin-1")
        elif kind == b"zTXt":
            key, _, rest = body.partition(b"\0")
            texts[key.decode("latin-1")] = zlib.decompress(rest[1:]).decode("latin-1")
        elif kind == b"iTXt":
            key, _, rest = body.partition(b"\0")
            compressed, rest = rest[0], rest[2:]
            _, _, rest = rest.partition(b"\0")  # language
            _, _, text = rest.partition(b"\0")  # translated keyword
            texts[key.decode("latin-1")] = (zlib.decompress(text) if compressed else text).decode("utf-8")
        at += 12 + length
    return texts


def records_in(path):
    """The records a file holds: (where, record, the schema taken when it names none)."""
    data = pathlib.Path(path).read_bytes()
    if data.startswith(b"\x89PNG"):
        texts = png_texts(data)
        if "provenance" not in texts:
            raise ValueError("the PNG has no text chunk \"provenance\"")
        return [("its text chunk \"provenance\"", json.loads(texts["provenance"]), RECORD)]
    if data.startswith(b"%PDF"):
        found = re.search(rb'<dc:description><rdf:Alt><rdf:li xml:lang="x-default">(.*?)</rdf:li>', data, re.S)
        if not found:
            raise ValueError("the PDF has no XMP description")
        return [("its XMP description", json.loads(html.unescape(found.group(1).decode("utf-8"))), RECORD)]
    text = data.decode("utf-8")
    if text.lstrip().startswith("<"):
        found = re.search(r"<desc>(.*?)</desc>", text, re.S)
        if not found:
            raise ValueError("the SVG has no <desc>")
        return [("its <desc>", json.loads(html.unescape(found.group(1))), RECORD)]
    return [("", json.loads(text), RECORD_FILE)]


def problems(record, uri, store=None):
    """What is wrong with the record under the schema uri, each with where it is; empty when valid."""
    found = []
    for error in validator(uri, store).iter_errors(record):
        # Of a record that matches none of the kinds, say what is wrong under the closest one.
        deepest = jsonschema.exceptions.best_match([error])
        where = "/".join(str(p) for p in deepest.absolute_path) or "(the record)"
        found.append(f"{where}: {deepest.message}")
    return found


def main(argv):
    args = argv[1:]
    given = None
    if len(args) >= 2 and args[0] == "--schema":
        given = args[1] if args[1].startswith("https:") else BASE + pathlib.Path(args[1]).name
        args = args[2:]
    if not args or args[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if args else 2
    store, status = schemas(), 0
    for path in args:
        try:
            found = records_in(path)
        except (OSError, ValueError) as e:
            print(f"{path}: no record: {e}", file=sys.stderr)
            status = max(status, 2)
            continue
        for where, record, taken in found:
            uri = given or (record.get("$schema") if isinstance(record, dict) else None) or taken
            shown = f"{path} ({where})" if where else path
            try:
                wrong = problems(record, uri, store)
            except KeyError as e:
                print(f"{shown}: {e.args[0]}", file=sys.stderr)
                status = max(status, 2)
                continue
            if wrong:
                status = max(status, 1)
                print(f"{shown}: not valid under {uri}:", file=sys.stderr)
                for line in wrong:
                    print(f"  {line}", file=sys.stderr)
            else:
                print(f"{shown}: valid under {uri}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
