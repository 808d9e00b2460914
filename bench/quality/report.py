"""Means over the excerpts and the Markdown and JSON forms of one benchmark run."""

import json
import math

import scorer
import systems

# An exact render has infinite SNR; in a mean with finite ones it counts as this.
SNR_CAP_DB = 150.0

MEAN_KEYS = [
    "snr_before_db", "snr_after_db", "snr_gain_db",
    "mag_snr_before_db", "mag_snr_after_db", "mag_snr_gain_db",
    "click_residual_db", "noise_attenuation_db", "lsd_before_db", "lsd_after_db",
]
SUM_KEYS = ["clicks", "audible_before", "audible_after", "audible_new", "noise_frames", "signal_frames"]


def mean(values):
    values = [v for v in values if v is not None and not (isinstance(v, float) and math.isnan(v))]
    if not values:
        return None
    if all(math.isinf(v) and v > 0 for v in values):
        return math.inf
    return sum(min(max(v, -SNR_CAP_DB), SNR_CAP_DB) for v in values) / len(values)


def excerpt_figure(row):
    """The figure of one scored file that the per-excerpt table shows: SNR after on clean, else the gain."""
    if not row.get("scored"):
        return None
    return row.get("snr_after_db" if row["degradation"] == "clean" else "snr_gain_db")


def summarise(rows, system_names, degradations):
    out = {"cells": {}, "cpu_per_audio_s": {}, "per_excerpt": {}}
    for system in system_names:
        mine = [r for r in rows if r["system"] == system]
        cpu = sum(r.get("cpu_s", 0.0) for r in mine)
        audio = sum(r.get("audio_s", 0.0) for r in mine)
        out["cpu_per_audio_s"][system] = cpu / audio if audio else None
        cells = out["cells"].setdefault(system, {})
        for d in degradations:
            group = [r for r in mine if r["degradation"] == d]
            scored = [r for r in group if r.get("scored")]
            cell = {
                "files": len(group),
                "scored": len(scored),
                "errors": sum("error" in r for r in group),
                "timed_out": sum("timed_out" in r for r in group),
                "misaligned": sum(1 for r in group if "error" not in r and "timed_out" not in r
                                  and not r.get("scored")),
                "exact": sum(1 for r in group if r.get("exact")),
            }
            for k in MEAN_KEYS:
                cell[k] = mean([r.get(k) for r in scored])
            for k in SUM_KEYS:
                if any(k in r for r in scored):
                    cell[k] = sum(r.get(k, 0) for r in scored)
            if cell.get("audible_before"):
                cell["audible_left_percent"] = 100.0 * cell["audible_after"] / cell["audible_before"]
            for k in ("band_snr_gain_db", "band_snr_after_db"):
                cell[k] = {b: mean([r[k][b] for r in scored]) for b in scorer.BAND_NAMES}
            cells[d] = cell
            out["per_excerpt"].setdefault(system, {})[d] = {r["excerpt"]: excerpt_figure(r) for r in group}
    return out


def passthrough(rows):
    mine = [r for r in rows if r["system"] == "tq-bypass"]
    failed = [f"{r['excerpt']}/{r['degradation']}: " + (r.get("error") or r.get("alignment", {}).get("reason")
                                                         or "not bit-identical")
              for r in mine if not r.get("exact")]
    return {"files": len(mine), "exact": len(mine) - len(failed), "failed": failed}


def db(x, signed=True):
    if x is None:
        return "–"
    if math.isinf(x):
        return "exact" if x > 0 else "-inf"
    if x >= SNR_CAP_DB:
        return f"≥{SNR_CAP_DB:.0f}"
    return f"{x:+.1f}" if signed else f"{x:.1f}"


def summary_cell(degradation, cell):
    unscored = [f"{cell[k]} {k.replace('_', ' ')}" for k in ("misaligned", "errors", "timed_out") if cell[k]]
    unscored = [u.replace("timed out", "over the CPU limit") for u in unscored]
    if cell["scored"] == 0:
        return f"not scored ({', '.join(unscored)})" if cell["files"] else "–"
    note = f" ({', '.join(unscored)}: not in the mean)" if unscored else ""
    if degradation == "clean":
        text = f"{db(cell['snr_after_db'], False)} / {db(cell['mag_snr_after_db'], False)} dB"
    elif degradation == "clicks":
        left = cell.get("audible_left_percent")
        text = f"{db(cell['snr_gain_db'])} dB / {'–' if left is None else f'{left:.0f} %'}"
    elif degradation == "crackle":
        text = f"{db(cell['snr_gain_db'])} dB"
    elif degradation.startswith("hiss"):
        text = f"{db(cell['noise_attenuation_db'], False)} dB / {db(cell['lsd_after_db'], False)} dB"
    else:
        text = f"{db(cell['snr_gain_db'])} / {db(cell['mag_snr_gain_db'])} dB"
    return text + note


SUMMARY_LEGEND = {
    "clean": "waveform / STFT-magnitude SNR of the processed clean file against the clean file (harm done; "
             "\"exact\" = bit-identical)",
    "clicks": "waveform SNR gain / share of the audible clicks still audible",
    "crackle": "waveform SNR gain",
    "rumble": "waveform SNR gain / STFT-magnitude SNR gain",
    "hiss": "attenuation in noise-dominated frames / log-spectral distance on signal-dominated cells",
    "mix": "waveform SNR gain / STFT-magnitude SNR gain",
}


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(lines) + "\n"


def markdown(meta, manifest, summary, passthrough, system_names):
    cells = summary["cells"]
    degradations = manifest["degradations"]
    out = ["# Restoration quality benchmark\n"]
    out.append(f"Made by `{meta['command']}` on {meta['date']} (commit {meta['commit']}, {meta['bundle']} bundle, "
               f"{meta['jobs']} jobs, {meta['wall_seconds']:.0f} s). Peers: {meta['ffmpeg']}; {meta['sox']}.\n")
    out.append(f"Corpus: {len(manifest['excerpts'])} excerpts of {manifest['seconds']:g} s, master seed "
               f"{manifest['master_seed']}, {len(degradations)} degradations each. Every figure below is a mean "
               "over all the excerpts, train and held-out alike.\n")
    out.append(table(["excerpt", "category", "source", "rate", "channels", "split"],
                     [[e["name"], e["category"], e["source"], str(e["rate"]), str(e["channels"]), e["split"]]
                      for e in manifest["excerpts"]]))
    verdict = "every file exact" if not passthrough["failed"] else "FAILED"
    out.append(f"\nPass-through check (Bypass on, latency removed by the host): {passthrough['exact']} of "
               f"{passthrough['files']} files bit-identical to their input: {verdict}.\n")
    for f in passthrough["failed"][:20]:
        out.append(f"- {f}\n")

    out.append("\n## Summary\n\n")
    out.append(table(["degradation"] + system_names,
                     [[d] + [summary_cell(d, cells[s][d]) for s in system_names] for d in degradations]))
    out.append("\n")
    for key, text in SUMMARY_LEGEND.items():
        out.append(f"- {key}: {text}\n")
    out.append("- tq-bypass is the unprocessed input: its figures are the \"before\" values.\n")
    marked = ", ".join(s for s in system_names if s in systems.DERUMBLE_REFERENCE)
    if marked:
        out.append(f"- {marked}: waveform figures after processing (SNR, bands, click windows, audible clicks) "
                   "are against the clean signal through the same 40 Hz high-pass pair, so the bass phase shift "
                   "is not counted as damage; magnitude, noise and \"before\" figures use the clean signal.\n")

    def degradation_table(title, rows, text):
        """One row per degradation, one column per system; text(cell) fills a cell."""
        if rows:
            out.append(f"\n## {title}\n\n")
            out.append(table(["degradation"] + system_names,
                             [[d] + [text(cells[s][d]) for s in system_names] for d in rows]))

    damaged_rows = [d for d in degradations if d != "clean"]
    degradation_table("Waveform SNR after processing (dB)", degradations,
                      lambda c: db(c.get("snr_after_db"), False))
    degradation_table("Waveform SNR gain (dB)", damaged_rows, lambda c: db(c.get("snr_gain_db")))
    degradation_table("STFT-magnitude SNR gain (dB)", damaged_rows, lambda c: db(c.get("mag_snr_gain_db")))
    degradation_table("Clicks: error left in the click windows (dB against the damaged input), "
                      "audible clicks still audible / audible before, + clicks audible only after processing",
                      [d for d in degradations if d in ("clicks", "mix")],
                      lambda c: f"{db(c.get('click_residual_db'))} dB, "
                                f"{c.get('audible_after', '–')}/{c.get('audible_before', '–')}"
                                f" + {c.get('audible_new', '–')}")
    degradation_table("Noise: attenuation in noise-dominated frames (dB), log-spectral distance before → after "
                      "on signal-dominated frames and bins (dB)", [d for d in degradations if d.startswith("hiss")],
                      lambda c: f"{db(c.get('noise_attenuation_db'), False)}, {db(c.get('lsd_before_db'), False)}"
                                f" → {db(c.get('lsd_after_db'), False)}")

    # A mean over excerpts can hide one excerpt that is harmed badly.
    per_excerpt = summary.get("per_excerpt")
    if per_excerpt:
        out.append("\n## Per excerpt: waveform SNR after processing on clean, SNR gain on the damages (dB)\n\n")
        body = [[d, e["name"]] + [db(per_excerpt[s][d].get(e["name"]), d != "clean") for s in system_names]
                for d in degradations for e in manifest["excerpts"]]
        out.append(table(["degradation", "excerpt"] + system_names, body))

    # Per band the SNR after processing: a gain would be noise in bands the damage never reached.
    for d in ("rumble", "clean"):
        if d in degradations:
            out.append(f"\n## {d.capitalize()}: waveform SNR after processing per octave band (dB)\n\n")
            body = [[s] + [db(cells[s][d]["band_snr_after_db"][b], False) for b in scorer.BAND_NAMES]
                    for s in system_names]
            out.append(table(["system"] + scorer.BAND_NAMES, body))

    out.append("\n## CPU seconds per audio second (user + system, all threads, whole process)\n\n")
    out.append(table(["system", "what", "CPU s / audio s"],
                     [[s, systems.DESCRIPTIONS[s], "–" if summary["cpu_per_audio_s"][s] is None
                       else f"{summary['cpu_per_audio_s'][s]:.4f}"] for s in system_names]))
    return "".join(out)


def clean_json(value):
    """Infinite and undefined figures as strings and null, so the file is strict JSON."""
    if isinstance(value, float):
        if math.isnan(value):
            return None
        if math.isinf(value):
            return "inf" if value > 0 else "-inf"
        return round(value, 4)
    if isinstance(value, dict):
        return {k: clean_json(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [clean_json(v) for v in value]
    return value


def to_json(document):
    """Strict JSON with one line per top-level list item, so that refreshed results diff well."""
    document = clean_json(document)
    parts = []
    for key, value in document.items():
        if isinstance(value, list):
            body = ",\n  ".join(json.dumps(v, separators=(",", ":"), ensure_ascii=False) for v in value)
            parts.append(f"{json.dumps(key)}: [\n  {body}\n ]")
        else:
            parts.append(f"{json.dumps(key)}: {json.dumps(value, separators=(',', ':'), ensure_ascii=False)}")
    return "{\n " + ",\n ".join(parts) + "\n}\n"
