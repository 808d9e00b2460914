"""Trains the three DeClick models on the labelled dump tables (see make_data.py).

binary:logistic with the base margin fixed to each model's base score, the tree
count and depth bound of the product's tables, the unused features left out of
the splits, learning rate and regularisation picked by log loss on a
validation split of the training excerpts (held-out excerpts never enter).
"""

import math

import numpy as np
import xgboost as xgb

SEED = 20261231
THREADS = 3
VALIDATION_EXCERPTS = {"soft-transience", "perc-casualties"}
GRID = [{"eta": eta, "lambda": lam} for eta in (0.1, 0.3) for lam in (1.0, 10.0)]
MAX_FIT_ROWS = 250000


def logit(p):
    return math.log(p / (1.0 - p))


MODELS = {
    "event": {
        "symbol": "kClickEventModel", "trees": 120, "depth": 4, "features": 34,
        "base": -2.101642208822644, "unused": [1, 20, 23, 24, 26, 27],
        "threshold": logit(0.05), "inclusive": True,
        "file": "click_event_model.cpp", "table": "kClickEventTable",
        "constants": ("kClickEventFeatureCount", "kClickEventMaxDepth", "kClickEventBaseScore"),
    },
    "band": {
        "symbol": "kBandRepairModel", "trees": 300, "depth": 5, "features": 44,
        "base": -2.4494642429276094, "unused": [1, 27, 30, 31, 33, 34, 35],
        "threshold": logit(0.22), "inclusive": False,
        "file": "band_repair_model.cpp", "table": "kBandRepairTable",
        "constants": ("kBandRepairFeatureCount", "kBandRepairMaxDepth", "kBandRepairBaseScore"),
    },
    "low": {
        "symbol": "kLowBandRepairModel", "trees": 300, "depth": 5, "features": 44,
        "base": -4.957222869088505, "unused": [1, 27, 30, 31, 36, 37, 38],
        "threshold": logit(0.5), "inclusive": False,
        "file": "low_band_repair_model.cpp", "table": "kLowBandRepairTable",
        "constants": ("kBandRepairFeatureCount", "kBandRepairMaxDepth", "kLowBandRepairBaseScore"),
    },
}


def populations(tables, earlier=None):
    """Rows, labels, excerpt and split of the population that reaches each model.

    Events are labelled only where their trial repair was measured; the events
    a trained model rejected are taken from the earlier round's tables, where
    every consulted event was measured."""
    ev, bd = tables["events"], tables["bands"]
    em, bm = tables["event_meta"], tables["band_meta"]
    out = {}
    sel = (ev[:, 4] == 1) & tables["event_measured"]
    x, y, meta = ev[sel, 7:41], tables["event_labels"][sel], [m for m, s in zip(em, sel) if s]
    if earlier is not None:
        ex, ey, emeta = populations(earlier)["event"]
        x, y, meta = np.concatenate([ex, x]), np.concatenate([ey, y]), emeta + meta
    out["event"] = (x, y, meta)
    sel = bd[:, 4] >= 3
    out["band"] = (bd[sel, 14:58], tables["band_labels"][sel], [m for m, s in zip(bm, sel) if s])
    sel = (bd[:, 4] < 3) & (bd[:, 5] == 4)  # the lowest bands with Extra Precision
    out["low"] = (bd[sel, 14:58], tables["band_labels"][sel], [m for m, s in zip(bm, sel) if s])
    return out


def auc(y, s):
    order = np.argsort(s, kind="mergesort")
    ranks = np.empty(len(s))
    ranks[order] = np.arange(1, len(s) + 1)
    # ties share their mean rank
    sorted_s = s[order]
    i = 0
    while i < len(s):
        j = i
        while j + 1 < len(s) and sorted_s[j + 1] == sorted_s[i]:
            j += 1
        ranks[order[i : j + 1]] = (i + j + 2) / 2.0
        i = j + 1
    pos = y.sum()
    neg = len(y) - pos
    if pos == 0 or neg == 0:
        return float("nan")
    return float((ranks[y].sum() - pos * (pos + 1) / 2.0) / (pos * neg))


def matrix(x, y, columns, base):
    d = xgb.DMatrix(x[:, columns].astype(np.float32), label=y.astype(np.float32), nthread=THREADS)
    d.set_base_margin(np.full(len(y), base, dtype=np.float32))
    return d


def subsample(rng, idx):
    return np.sort(rng.choice(idx, MAX_FIT_ROWS, replace=False)) if len(idx) > MAX_FIT_ROWS else idx


def fit(spec, x, y, columns, params, rng_seed):
    p = {"objective": "binary:logistic", "max_depth": spec["depth"], "tree_method": "hist", "nthread": THREADS,
         "seed": rng_seed, "eta": params["eta"], "lambda": params["lambda"], "min_child_weight": 1.0,
         "eval_metric": "logloss"}
    return xgb.train(p, matrix(x, y, columns, spec["base"]), num_boost_round=spec["trees"])


def train_model(name, x, y, meta):
    spec = MODELS[name]
    columns = [i for i in range(spec["features"]) if i not in spec["unused"]]
    split = np.array([m[1] for m in meta])
    excerpt = np.array([m[0] for m in meta])
    train = np.nonzero(split == "train")[0]
    held = np.nonzero(split == "held-out")[0]
    rng = np.random.Generator(np.random.PCG64(SEED))
    val_mask = np.isin(excerpt[train], list(VALIDATION_EXCERPTS))
    fit_idx = subsample(rng, train[~val_mask])
    val_idx = train[val_mask]
    best = None
    for params in GRID:
        booster = fit(spec, x[fit_idx], y[fit_idx], columns, params, SEED)
        margin = booster.predict(matrix(x[val_idx], y[val_idx], columns, spec["base"]), output_margin=True)
        p = np.clip(1.0 / (1.0 + np.exp(-margin.astype(np.float64))), 1e-7, 1 - 1e-7)
        loss = float(-np.mean(np.where(y[val_idx], np.log(p), np.log(1 - p))))
        if best is None or loss < best[0]:
            best = (loss, params)
    all_idx = subsample(rng, train)
    booster = fit(spec, x[all_idx], y[all_idx], columns, best[1], SEED)
    report = {"model": name, "params": best[1], "validation_logloss": best[0], "columns": columns,
              "train_rows": int(len(train)), "train_positives": int(y[train].sum()),
              "held_rows": int(len(held)), "held_positives": int(y[held].sum())}
    if len(held):
        margin = booster.predict(matrix(x[held], y[held], columns, spec["base"]), output_margin=True)
        decide = margin >= spec["threshold"] if spec["inclusive"] else margin > spec["threshold"]
        report["held_auc"] = auc(y[held], margin.astype(np.float64))
        report["held_accuracy"] = float(np.mean(decide == y[held]))
        report["held_accepted"] = float(np.mean(decide))
    return booster, columns, report
