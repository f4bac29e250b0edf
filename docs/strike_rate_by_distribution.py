#!/usr/bin/env python3
"""How does the strike rate change with the number of free granules, for each initial distribution?

A worked example of the Python module: one sweep (veltrane.sweep, on every core), the mean over the
seeds of each point with its standard error, and a figure drawn with matplotlib that names the cycles
its rates were taken over and in how many combinations the rate drifted there, over their seeds (the
rate falls over a run).

    PYTHONPATH=build/python python3 docs/strike_rate_by_distribution.py      # docs/strike-rate-by-distribution.png
    ... --quick --out /tmp/figure.png                                        # a small sweep, for a quick look
"""

import argparse
import math
import pathlib
import statistics

import matplotlib

matplotlib.use("Agg")  # a file, no window
import matplotlib.pyplot as plt  # noqa: E402

import veltrane  # noqa: E402

NAMES = {1: "uniform space", 2: "vertical gradient, random", 3: "vertical gradient, linear",
         4: "vertical gradient, random2"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="a small sweep: fewer counts, seeds and cycles")
    parser.add_argument("--out", default=str(pathlib.Path(__file__).with_name("strike-rate-by-distribution.png")))
    args = parser.parse_args()

    free = [2000, 5000] if args.quick else [2000, 5000, 10000, 20000, 30000, 40000]
    seeds = range(1, 3) if args.quick else range(1, 9)
    cycles, warmup = (300, 100) if args.quick else (4000, 1000)
    rows = veltrane.sweep(free=free, flux=500, distribution=[1, 2, 3, 4], seeds=seeds, cycles=cycles, warmup=warmup)

    figure, axes = plt.subplots(figsize=(8, 5), dpi=150)
    for d in (1, 2, 3, 4):
        xs, means, errors = [], [], []
        for n in free:
            rates = [r["strikes_per_1000_cycles"] for r in rows if r["distribution"] == d and r["free"] == n]
            xs.append(n)
            means.append(statistics.fmean(rates))
            # Distributions 1 and 3 draw nothing: one run, whose own error (batch means over whole wrap
            # periods) is given only where its window can tell that the rate held still.
            lone = [r["strikes_per_1000_cycles_se"] for r in rows if r["distribution"] == d and r["free"] == n]
            errors.append(statistics.stdev(rates) / math.sqrt(len(rates)) if len(rates) > 1
                          else lone[0] if lone[0] is not None else 0.0)
        axes.errorbar(xs, means, yerr=errors, marker="o", capsize=3, label=f"{d}: {NAMES[d]}")
    axes.set_xlabel("free granules")
    axes.set_ylabel(f"strikes per 1,000 cycles (cycles {warmup + 1} to {cycles})")
    axes.set_title("Strike rate against free granules, by initial distribution")
    seeds_text = f"{len(seeds)} seeds" if len(seeds) > 1 else "1 seed"
    # Each combination's verdict over its seeds (the paired t test of its halves), and the mean of the
    # runs' changes from the window's first half to its second, with its 95 % interval.
    combinations = veltrane.summary(rows)
    drifting = sum(1 for s in combinations if s["verdict"] == "drift")
    short = sum(1 for s in combinations if s["verdict"] in (None, "too short to tell"))
    overall = veltrane.summary(rows, by=[])[0]
    change = "unknown"
    if overall["relative_change_ci95_low"] is not None:
        change = (f"{100 * overall['relative_change_mean']:+.0f} % on average (95 % interval "
                  f"{100 * overall['relative_change_ci95_low']:+.0f} % to "
                  f"{100 * overall['relative_change_ci95_high']:+.0f} %)")
    axes.text(0.01, 0.99, f"500 flux granules, diameter 0.01, step 0.005, cycles {warmup + 1} to {cycles}.\n"
              f"Distributions 2 and 4: mean ± standard error over {seeds_text}; 1 and 3 lay out alike for every seed:\n"
              f"one run each, too short a window for an error of its own.\n"
              f"Drift in {drifting} of {len(combinations)} combinations over their seeds ({short} too short to tell); from the\n"
              f"window's first half to its second the rate changed by {change}.\n"
              f"veltrane {veltrane.__version__}, veltrane.sweep", transform=axes.transAxes,
              va="top", fontsize=7, color="0.35")
    axes.grid(True, color="0.9")
    axes.legend(title="distribution", fontsize=8, loc="lower right")
    figure.tight_layout()
    figure.savefig(args.out)
    print(f"{len(rows)} runs; figure in {args.out}")


if __name__ == "__main__":
    main()
