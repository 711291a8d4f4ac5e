#!/usr/bin/python3
"""Plots a difficulty report (crumblo --difficulty-report): the human-like
player's win rate per level with its 95 % interval, each level shaded by the
family of the block set it places (low, medium, high), and the block sets
that are won less than half the time named, at their levels and in a list.

usage: tools/difficulty_plot.py REPORT.json OUT.png
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

FAMILIES = [("Low", "low", "#d8f0d8"), ("Medium", "medium", "#f6ecc8"), ("High", "high", "#f4d4d4")]
HARD = 0.5


def family(block_set):
    for prefix, name, colour in FAMILIES:
        if block_set.startswith(prefix):
            return name, colour
    return "other", "#e4e4e4"


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            report = json.load(f)
        levels = report["levels"]
        block_sets = report["blockSets"]
    except (OSError, ValueError, KeyError, TypeError) as e:
        sys.stderr.write(f"difficulty_plot: cannot read the report {argv[1]}: {e}\n")
        return 2

    fig, ax = plt.subplots(figsize=(max(8, 0.35 * len(levels) + 3), 5.5))
    seen = set()
    for lv in levels:
        name, colour = family(lv["blockSet"])
        ax.axvspan(lv["level"] - 0.5, lv["level"] + 0.5, color=colour, lw=0,
                   label=name if name not in seen else None)
        seen.add(name)

    xs = [lv["level"] for lv in levels]
    ys = [lv["winRate"] for lv in levels]
    below = [max(0.0, lv["winRate"] - lv["winRateLow"]) for lv in levels]
    above = [max(0.0, lv["winRateHigh"] - lv["winRate"]) for lv in levels]
    ax.errorbar(xs, ys, yerr=[below, above], fmt="o-", color="#204a87", ecolor="#7a8fb0", capsize=3,
                label="win rate (95 % interval)")
    for lv in levels:
        if lv["winRate"] < HARD:
            ax.annotate(lv["blockSet"], (lv["level"], lv["winRate"]), textcoords="offset points", xytext=(0, -16),
                        ha="center", fontsize=7, rotation=30, color="#a40000")

    hard = sorted((b for b in block_sets if b["winRate"] < HARD), key=lambda b: b["winRate"])
    text = "block sets under 50 %:\n" + ("\n".join(f"{b['blockSet']}: {100 * b['winRate']:.0f} %" for b in hard)
                                         if hard else "none")
    ax.text(1.01, 0.98, text, transform=ax.transAxes, va="top", fontsize=8)

    ax.axhline(0.85, color="#4e9a06", ls=":", lw=1)
    ax.axhline(0.35, color="#cc0000", ls=":", lw=1)
    ax.set_xlim(min(xs, default=0) - 0.5, max(xs, default=1) + 0.5)
    ax.set_ylim(-0.05, 1.05)
    ax.set_xlabel("level")
    ax.set_ylabel("win rate of the human-like player")
    runs = levels[0]["runs"] if levels else 0
    ax.set_title(f"Crumblo difficulty: {runs} runs per level")
    ax.legend(loc="lower left", fontsize=8)
    fig.tight_layout()
    try:
        fig.savefig(argv[2], dpi=110)
    except OSError as e:
        sys.stderr.write(f"difficulty_plot: cannot write {argv[2]}: {e}\n")
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
