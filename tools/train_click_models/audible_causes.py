#!/usr/bin/python3
"""Why each click still audible after a render is left: one line per click.

    tools/train_click_models/audible_causes.py CORPUS RENDERS DUMP_TOOL WORK [dump options]

CORPUS is a quality corpus folder (out/quality-quick/corpus), RENDERS the
renders of one system (out/quality-quick/renders/tq-defaults, from
`bench/quality/run.sh --quick --keep-renders`), DUMP_TOOL the
declick_feature_dump binary (a build with -DKTR_TRAINING_DUMP=ON) and WORK a
folder for its dumps. Options after WORK go to the dump tool and must match the
rendered system (`--extra-precision 1` for tq-extra-precision).

For every click audible after processing (the scorer's rule) it prints the
click, whether it was audible before, the error peak and the level around it,
and each model-path event that overlaps it: kind, event-model consult and
score, the repaired span, and per band whether it was replaced (R) or kept (k),
whether the rule lines replaced it (r), the band and low-band model scores and
the labeller's band error before -> after replacing that band. A click with no
event never reached the model path (not detected, or dropped by the region
decision before classification).
"""

import json
import math
import os
import subprocess
import sys

import numpy as np
import soundfile as sf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "quality"))
import scorer  # noqa: E402

EVENT_COLUMNS = 7 + 34
BAND_COLUMNS = 14 + 44


def click_levels(events, clean, test, rate):
    """Per click: audible, error peak (dBFS), level around (dBFS), peak offset from the click start."""
    flags = scorer.audible_flags(events, clean, test, rate)
    clean, test = scorer.as_matrix(clean), scorer.as_matrix(test)
    err_hp = scorer.highpass(test - clean, rate, scorer.AUDIBLE_HIGHPASS_HZ)
    sig_hp = scorer.highpass(test, rate, scorer.AUDIBLE_HIGHPASS_HZ)
    frames = clean.shape[0]
    pre, post, around = int(0.002 * rate), int(0.005 * rate), int(0.010 * rate)
    out = []
    for flag, e in zip(flags, events):
        c, s0, s1 = e["channel"], e["start"], e["start"] + e["length"]
        w0, w1 = max(0, s0 - pre), min(frames, s1 + post)
        seg = np.abs(err_hp[w0:w1, c])
        k = int(np.argmax(seg))
        l0, l1 = max(0, w0 - around), min(frames, w1 + around)
        ctx = np.concatenate([sig_hp[l0:w0, c], sig_hp[w1:l1, c]])
        level = math.sqrt(float(np.mean(ctx**2))) if ctx.size else 0.0
        out.append((flag, 20 * math.log10(float(seg[k]) + 1e-30), 20 * math.log10(level + 1e-30), w0 + k - s0))
    return out


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    corpus, renders, tool, work = sys.argv[1:5]
    options = sys.argv[5:]
    os.makedirs(work, exist_ok=True)
    left = new = audible = 0
    for name in sorted(os.listdir(corpus)):
        folder = os.path.join(corpus, name)
        if not os.path.isfile(os.path.join(folder, "clicks.json")):
            continue
        events = json.load(open(os.path.join(folder, "clicks.json")))["clicks"]["events"]
        clean, rate = sf.read(os.path.join(folder, "reference.wav"), dtype="float64", always_2d=True)
        damaged, _ = sf.read(os.path.join(folder, "clicks.wav"), dtype="float64", always_2d=True)
        processed, _ = sf.read(os.path.join(renders, name, "clicks.wav"), dtype="float64", always_2d=True)
        # The rendered systems run DeRumble: compare against clean through the same pair.
        before = click_levels(events, clean, damaged, rate)
        after = click_levels(events, scorer.derumble_reference(clean, rate), processed, rate)
        prefix = os.path.join(work, name)
        subprocess.run([tool, os.path.join(folder, "clicks.wav"), os.path.join(folder, "reference.wav"), prefix]
                       + options, check=True)
        info = dict(line.split() for line in open(prefix + ".info"))
        delay = int(float(info["delay"]))
        ev = np.fromfile(prefix + ".events").reshape(-1, EVENT_COLUMNS)
        bd = np.fromfile(prefix + ".bands").reshape(-1, BAND_COLUMNS)
        for i, e in enumerate(events):
            audible += before[i][0]
            if not after[i][0]:
                continue
            left += before[i][0]
            new += not before[i][0]
            s, n = e["start"] + delay, e["length"]
            print(f"{name} ch{e['channel']} #{i} at {e['start']} len {n} {e['shape']} {e['peak_dbfs']:.1f} dBFS | "
                  f"{'left' if before[i][0] else 'new'}: before {before[i][1]:.1f}/{before[i][2]:.1f}, "
                  f"after {after[i][1]:.1f}/{after[i][2]:.1f} dBFS at {after[i][3]:+d}")
            rows = np.nonzero((ev[:, 0] == e["channel"]) & (ev[:, 1] < s + n + 8) & (ev[:, 2] > s - 8))[0]
            if rows.size == 0:
                print("    no model-path event")
            for j in rows:
                bands = bd[bd[:, 1] == j]
                text = " ".join(f"{int(b[4])}:{'R' if b[9] else 'k'}{'r' if b[8] else '-'}"
                                f"({b[6]:.2f},{b[7]:.2f};{b[10]:.2g}->{b[11]:.2g})" for b in bands)
                span = f"[{int(bands[0, 2]) - s}, {int(bands[0, 3]) - s})" if bands.size else "none"
                print(f"    event [{int(ev[j, 1]) - s}, {int(ev[j, 2]) - s}) kind {int(ev[j, 3]):#x} "
                      f"consulted {int(ev[j, 4])} score {ev[j, 5]:.2f} accepted {int(ev[j, 6])} span {span} {text}")
    print(f"audible before {audible}, still audible {left}, audible only after {new}")


if __name__ == "__main__":
    main()
