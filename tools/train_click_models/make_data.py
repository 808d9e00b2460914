"""Training data of the three DeClick models: damaged material, the dump tool's
vectors and their labels.

Material: every excerpt of the quality benchmark (bench/quality/material.py),
cut into several shorter variants at other start times, sample rates and
channel counts; each variant gets the benchmark's clicks and crackle, a mix of
extra damage (clicks from far below to above the detection threshold,
clusters, regular trains near the threshold, low-frequency thumps) and no
damage at all. Every (variant, damage) runs through declick_feature_dump at
the default settings and at one seeded draw of the DeClick controls. The split
(train / held-out) is the excerpt's, so no excerpt gives rows to both.

Labels:
  event   the event overlaps an added click (within a tolerance beyond its
          lead pad) and replacing at least one band of the trial repair
          helps (the band label below); events without a trial repair (the
          ones a trained event model rejected) have no label of their own
  band    adding band m of the trial correction lowers the error energy of
          band m (the zero-phase crossover filter of the correction size)
          below BAND_MARGIN of what it was
"""

import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench", "quality"))
import damage  # noqa: E402
import material  # noqa: E402

SEED = 20261231
RATES = [44100, 48000, 88200, 96000, 192000]
VARIANTS = 3
VARIANT_SECONDS = 4.0
DAMAGES = ["clicks", "crackle", "extra", "clean"]
BAND_MARGIN = 0.9
EVENT_COLUMNS = 7 + 34
BAND_COLUMNS = 14 + 44


def extra_damage(rng, frames, channels, rate):
    """Low-level and loud clicks, clusters, regular trains and thumps, with their spans."""
    out = np.zeros((frames, channels))
    spans = []
    margin = int(0.02 * rate)

    def put(c, start, w, peak_db):
        start = int(np.clip(start, margin, frames - margin - len(w)))
        out[start : start + len(w), c] += (1.0 if rng.random() < 0.5 else -1.0) * damage.db_to_amp(peak_db) * w
        spans.append((c, start, len(w)))

    def click(c, start, lo_db, hi_db, max_ms=2.0):
        ms = float(np.exp(rng.uniform(np.log(0.02), np.log(max_ms))))
        length = max(2, int(round(ms * rate / 1000.0)))
        shape = damage.CLICK_SHAPES[int(rng.integers(0, 3))]
        w, _ = damage.click_shape(rng, shape, length, rate)
        put(c, start, w, float(rng.uniform(lo_db, hi_db)))

    for c in range(channels):
        for s in damage.poisson_times(rng, 12.0, frames, rate, margin):
            click(c, s, -66.0, -24.0)
        for s in damage.poisson_times(rng, 1.5, frames, rate, margin):
            for _ in range(int(rng.integers(2, 6))):
                click(c, s + int(rng.integers(0, int(0.003 * rate))), -40.0, -12.0, 1.0)
        for s in damage.poisson_times(rng, 0.4, frames, rate, margin):
            spacing = rng.uniform(0.005, 0.015) * rate
            level = rng.uniform(-54.0, -36.0)
            for k in range(int(rng.integers(8, 25))):
                p = int(s + k * spacing + rng.normal(0.0, 0.02 * spacing))
                if p < frames - margin:
                    click(c, p, level - 2.0, level + 2.0, 0.2)
        for s in damage.poisson_times(rng, 0.5, frames, rate, margin):
            length = int(rng.uniform(0.005, 0.03) * rate)
            n = np.arange(length)
            f = rng.uniform(20.0, 120.0)
            w = np.sin(2.0 * np.pi * f * n / rate + rng.uniform(0, 0.5)) * np.exp(-n / (length / 3.0))
            w[: max(2, int(0.0002 * rate))] += 0.5  # the sharp edge of a thump
            put(c, s, w / np.max(np.abs(w)), float(rng.uniform(-30.0, -10.0)))
    return out, spans


def truth_spans(truth):
    spans = []
    for e in truth.get("clicks", {}).get("events", []):
        spans.append((e["channel"], e["start"], e["length"]))
    cr = truth.get("crackle")
    if cr:
        spans += list(zip(cr["channel"], cr["start"], cr["length"]))
    spans += [tuple(s) for s in truth.get("extra", [])]
    return spans


def variants():
    """(name, excerpt, split, source, start, channels, rate) of every variant, seeded."""
    rng = np.random.Generator(np.random.PCG64(SEED))
    out = []
    for name, _, source, start, channels, _, split in material.EXCERPTS:
        for v in range(VARIANTS):
            rate = RATES[int(rng.integers(0, len(RATES)))]
            ch = channels if v % 2 == 0 else 3 - channels
            offset = (start + v * VARIANT_SECONDS) if source.startswith("music") else v * 2.5
            out.append((f"{name}-v{v}", name, split, source, offset, ch, rate))
    return out


def settings_draws(rng):
    """The default controls (Extra Precision drawn) and one draw over the whole sweep."""
    ep = int(rng.random() < 0.5)
    default = {"threshold": 5.0, "freq-shift": 0.0, "click-size": 0.0, "transients": 0.0, "protect": 5.0,
               "extra-precision": ep}
    sweep = {
        "threshold": round(float(rng.uniform(1.0, 9.0)), 2),
        "freq-shift": round(float(rng.uniform(-6.0, 6.0)), 2),
        "click-size": round(float(rng.choice([0.0, 0.0, rng.uniform(0.1, 3.0)])), 2),
        "transients": round(float(rng.choice([0.0, rng.uniform(0.5, 4.0)])), 2),
        "protect": round(float(rng.uniform(1.0, 9.0)), 2),
        "extra-precision": 1 - ep,
    }
    return [default, sweep]


def build_material(root):
    """Writes every variant's clean and damaged files with their ground truth; returns the run list."""
    runs = []
    os.makedirs(root, exist_ok=True)
    for vname, excerpt, split, source, offset, channels, rate in variants():
        folder = os.path.join(root, vname)
        os.makedirs(folder, exist_ok=True)
        clean = material.clean_excerpt(source, offset, channels, rate, VARIANT_SECONDS)
        material.write_wav(os.path.join(folder, "clean.wav"), clean, rate)
        for d in DAMAGES:
            seed = damage.seed_for(SEED, vname, d)
            rng = np.random.Generator(np.random.PCG64(seed))
            if d == "extra":
                added, spans = extra_damage(rng, clean.shape[0], channels, rate)
                damaged, truth = clean + added, {"extra": spans}
            else:
                damaged, truth = damage.damage(clean, rate, d, seed)
            material.write_wav(os.path.join(folder, d + ".wav"), damaged, rate)
            with open(os.path.join(folder, d + ".json"), "w") as f:
                json.dump({"spans": truth_spans(truth)}, f)
            for k, s in enumerate(settings_draws(rng)):
                runs.append({"folder": folder, "damage": d, "run": k, "settings": s, "variant": vname,
                             "excerpt": excerpt, "split": split, "rate": rate, "channels": channels})
    return runs


def dump(tool, run, out_dir, permissive):
    prefix = os.path.join(out_dir, f"{run['variant']}-{run['damage']}-{run['run']}")
    args = [tool, os.path.join(run["folder"], run["damage"] + ".wav"), os.path.join(run["folder"], "clean.wav"),
            prefix, "--permissive", "1" if permissive else "0"]
    for k, v in run["settings"].items():
        args += ["--" + k, str(v)]
    if not os.path.exists(prefix + ".info"):
        subprocess.run(args, check=True)
    return prefix


def label(run, prefix):
    info = dict(line.split() for line in open(prefix + ".info"))
    delay = int(info["delay"])
    ev = np.fromfile(prefix + ".events").reshape(-1, EVENT_COLUMNS)
    bd = np.fromfile(prefix + ".bands").reshape(-1, BAND_COLUMNS)
    spans = json.load(open(os.path.join(run["folder"], run["damage"] + ".json")))["spans"]
    tol = int(round(run["rate"] * 0.0002)) + 4
    overlap = np.zeros(len(ev), dtype=bool)
    if spans and len(ev):
        sp = np.array(spans, dtype=np.int64)
        for c in range(run["channels"]):
            s = sp[sp[:, 0] == c]
            if not len(s):
                continue
            starts = np.sort(s[:, 1] + delay)
            ends = np.sort(s[:, 1] + s[:, 2] + delay)
            rows = ev[:, 0] == c
            a = ev[rows, 1] - tol
            b = ev[rows, 2] + tol
            # a span [x, y) overlaps [a, b) when x < b and y > a
            overlap[rows] = np.searchsorted(starts, b, side="left") > np.searchsorted(ends, a, side="right")
    band_label = bd[:, 11] < BAND_MARGIN * bd[:, 10] if len(bd) else np.zeros(0, dtype=bool)
    # An event whose trial repair is known counts only when replacing some band helps.
    improves = overlap.copy()
    measured = np.zeros(len(ev), dtype=bool)
    if len(bd):
        rows = bd[:, 1].astype(np.int64)
        helped = np.zeros(len(ev), dtype=bool)
        measured[rows] = True
        np.logical_or.at(helped, rows, band_label)
        improves = overlap & (helped | ~measured)
    meta = [run["excerpt"], run["split"], run["rate"], run["damage"], run["settings"]["extra-precision"]]
    return ev, improves, measured, bd, band_label, meta


def generate(tool, root, out_dir, permissive, jobs=3):
    """Runs the whole corpus through the tool and returns the labelled tables."""
    runs_file = os.path.join(root, "runs.json")
    if not os.path.exists(runs_file):
        runs = build_material(root)
        with open(runs_file, "w") as f:
            json.dump(runs, f)
    runs = json.load(open(runs_file))
    os.makedirs(out_dir, exist_ok=True)
    with ThreadPoolExecutor(jobs) as pool:
        prefixes = list(pool.map(lambda r: dump(tool, r, out_dir, permissive), runs))
    tables = {"events": [], "event_labels": [], "event_measured": [], "event_meta": [], "bands": [],
              "band_labels": [], "band_meta": []}
    for run, prefix in zip(runs, prefixes):
        ev, el, em, bd, bl, meta = label(run, prefix)
        tables["events"].append(ev)
        tables["event_labels"].append(el)
        tables["event_measured"].append(em)
        tables["event_meta"] += [meta] * len(ev)
        tables["bands"].append(bd)
        tables["band_labels"].append(bl)
        tables["band_meta"] += [meta] * len(bd)
    for k in ("events", "bands"):
        tables[k] = np.concatenate(tables[k])
    for k in ("event_labels", "event_measured", "band_labels"):
        tables[k] = np.concatenate(tables[k])
    return tables
