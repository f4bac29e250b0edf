"""Runs a Jupyter notebook's code cells in order, as a kernel would, without Jupyter: one namespace, the
module __main__ (so that what a cell defines can be pickled, as in a kernel), matplotlib drawing into
no window. Exits 1 at the first cell that raises, naming it; a cell in another language than Python
(a line magic, a shell escape) is refused, since the notebook would then need IPython.

At the end it prints, as one JSON line after "figures: ", what each open matplotlib figure holds: its
axes' titles and labels, and the labels of their lines.

    python3 notebook_runner.py NOTEBOOK.ipynb
"""

import json
import os
import sys
import traceback
import types


def figures():
    if "matplotlib.pyplot" not in sys.modules:
        return []
    plt = sys.modules["matplotlib.pyplot"]
    out = []
    for number in plt.get_fignums():
        out.append([{"title": axes.get_title(), "xlabel": axes.get_xlabel(), "ylabel": axes.get_ylabel(),
                     "lines": [line.get_label() for line in axes.get_lines()]}
                    for axes in plt.figure(number).get_axes()])
    return out


def main(path):
    with open(path, encoding="utf-8") as f:
        notebook = json.load(f)
    if notebook.get("nbformat") != 4:
        print("%s: not a notebook of format 4 (nbformat %r)" % (path, notebook.get("nbformat")), file=sys.stderr)
        return 1
    os.environ.setdefault("MPLBACKEND", "Agg")
    main_module = types.ModuleType("__main__")
    main_module.__dict__["__builtins__"] = __builtins__
    sys.modules["__main__"] = main_module
    code_cells = 0
    for number, cell in enumerate(notebook["cells"], start=1):
        if cell.get("cell_type") != "code":
            continue
        code_cells += 1
        source = cell["source"] if isinstance(cell["source"], str) else "".join(cell["source"])
        if any(line.lstrip().startswith(("%", "!")) for line in source.splitlines()):
            print("%s: cell %d is not plain Python (a magic or a shell escape)" % (path, number), file=sys.stderr)
            return 1
        try:
            exec(compile(source, "<%s cell %d>" % (os.path.basename(path), number), "exec"), main_module.__dict__)
        except BaseException:  # noqa: B902  (whatever a cell raises fails the notebook)
            print("%s: cell %d raised:" % (path, number), file=sys.stderr)
            traceback.print_exc()
            return 1
    if code_cells == 0:
        print("%s: no code cell" % path, file=sys.stderr)
        return 1
    print("figures: " + json.dumps(figures()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
