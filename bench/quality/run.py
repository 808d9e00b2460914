"""Runs the restoration quality benchmark end to end.

    bench/quality/run.sh [--quick] [--jobs N] [--build DIR] [--wine] [--systems a,b,...]

builds the seeded corpus (material.py), renders every damaged file through
every system (systems.py) in parallel over the cores, scores each render
(scorer.py), checks that the plug-in with Bypass on gives back every file bit
for bit, and writes one Markdown table and one JSON file into
bench/quality/results/ (quality.md / quality.json, or quality-quick.* with
--quick). It exits non-zero when the pass-through check fails or a render
fails.
"""

import argparse
import concurrent.futures
import datetime
import json
import os
import shlex
import shutil
import subprocess
import sys
import time

import soundfile as sf

import material
import report
import scorer
import systems

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def render_and_score(task):
    corpus, entry, degradation, system, renders, tools, keep, cpu_limit = task
    folder = os.path.join(corpus, entry["folder"])
    damaged_path = os.path.join(folder, degradation + ".wav")
    reference_path = os.path.join(folder, "reference.wav")
    out_dir = os.path.join(renders, system, entry["name"])
    os.makedirs(out_dir, exist_ok=True)
    out_path = os.path.join(out_dir, degradation + ".wav")
    row = {"system": system, "excerpt": entry["name"], "degradation": degradation, "split": entry["split"]}
    try:
        row["cpu_s"] = systems.run(system, tools, damaged_path, reference_path, out_path, cpu_limit)
        clean, rate = sf.read(reference_path, dtype="float64", always_2d=True)
        damaged, _ = sf.read(damaged_path, dtype="float64", always_2d=True)
        processed, _ = sf.read(out_path, dtype="float64", always_2d=True)
        with open(os.path.join(folder, degradation + ".json"), encoding="utf-8") as f:
            truth = json.load(f)
        row["audio_s"] = clean.shape[0] / rate
        reference = scorer.derumble_reference(clean, rate) if system in systems.DERUMBLE_REFERENCE else None
        row["reference"] = "clean through the 40 Hz high-pass pair" if reference is not None else "clean"
        row.update(scorer.score(truth, clean, damaged, processed, rate, reference))
    except systems.TimedOut as exc:
        row["timed_out"] = str(exc)
    except Exception as exc:  # one failed render is reported, the others still run
        row["error"] = str(exc)
    finally:
        if not keep and os.path.exists(out_path):
            os.remove(out_path)
    return row


def tool_versions():
    def first_line(cmd):
        try:
            out = subprocess.run(cmd, capture_output=True, text=True, check=False)
            return (out.stdout or out.stderr).splitlines()[0].strip()
        except (OSError, IndexError):
            return "missing"

    commit = first_line(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"])
    dirty = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no"],
                           capture_output=True, text=True, check=False).stdout.strip()
    return {
        "commit": commit + ("+changes" if dirty else ""),
        "ffmpeg": first_line(["ffmpeg", "-hide_banner", "-version"]),
        "sox": first_line(["sox", "--version"]),
    }


def main(argv):
    parser = argparse.ArgumentParser(description="Restoration quality benchmark")
    parser.add_argument("--quick", action="store_true", help="a small subset for a first look")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "linux"),
                        help="build folder with the bundle and the offline host")
    parser.add_argument("--wine", action="store_true", help="the Windows bundle and host under Wine")
    parser.add_argument("--systems", default="", help="comma-separated subset of: " + ",".join(systems.SYSTEMS))
    parser.add_argument("--out", default="", help="work folder (default out/quality[-quick])")
    parser.add_argument("--results", default=os.path.join(HERE, "results"))
    parser.add_argument("--keep-renders", action="store_true")
    parser.add_argument("--cpu-limit", type=float, default=0.0,
                        help="CPU seconds one render may use (default 120, 60 with --quick)")
    args = parser.parse_args(argv)

    name = "quality-quick" if args.quick else "quality"
    work = args.out or os.path.join(ROOT, "out", name)
    if args.wine:
        host = os.path.join(args.build, "tools", "host", "tessaloom-host.exe")
        wine = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine"
        tools = systems.Tools(host, os.path.join(args.build, "TessaloomVQ.vst3"), prefix=[wine])
    else:
        host = os.path.join(args.build, "tools", "host", "tessaloom-host")
        tools = systems.Tools(host, os.path.join(args.build, "TessaloomVQ.vst3"))
    chosen = [s for s in args.systems.split(",") if s] or systems.DEFAULT_SYSTEMS
    unknown = [s for s in chosen if s not in systems.SYSTEMS]
    if unknown:
        parser.error("unknown systems: " + ",".join(unknown))
    if "tq-bypass" not in chosen:
        chosen.append("tq-bypass")
    missing = [p for p in (tools.host, tools.bundle) if not os.path.exists(p)]
    missing += [t for t in ("ffmpeg", "sox", "espeak-ng") if shutil.which(t) is None]
    if not os.path.isdir(material.MUSIC_DIR):
        missing.append(material.MUSIC_DIR)
    if missing:
        sys.exit("missing: " + ", ".join(missing) + "\n(build with scripts/build.sh linux, "
                 "install with scripts/setup-quality.sh)")

    versions = tool_versions()  # what is being measured: taken before the run, not after it
    start = time.time()
    corpus = os.path.join(work, "corpus")
    renders = os.path.join(work, "renders")
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        manifest = material.build_corpus(corpus, pool, quick=args.quick)
        built = time.time() - start
        print(f"corpus: {len(manifest['excerpts'])} excerpts x {len(manifest['degradations'])} "
              f"degradations in {built:.1f} s -> {corpus}", flush=True)
        cpu_limit = args.cpu_limit or (60.0 if args.quick else 120.0)
        tasks = [(corpus, e, d, s, renders, tools, args.keep_renders, cpu_limit)
                 for s in chosen for e in manifest["excerpts"] for d in manifest["degradations"]]
        # The slowest systems first, so the pool does not wait on a long tail.
        tasks.sort(key=lambda t: (t[3] not in ("adeclick-strong", "anlmdn"), -t[1]["rate"]))
        rows = []
        futures = [pool.submit(render_and_score, t) for t in tasks]
        for i, future in enumerate(concurrent.futures.as_completed(futures)):
            row = future.result()
            rows.append(row)
            for kind in ("error", "timed_out"):
                if kind in row:
                    print(f"{kind}: {row['system']} {row['excerpt']} {row['degradation']}: {row[kind]}", flush=True)
            if (i + 1) % 50 == 0 or i + 1 == len(tasks):
                print(f"{i + 1}/{len(tasks)} renders scored ({time.time() - start:.0f} s)", flush=True)
    elapsed = time.time() - start

    command = "bench/quality/run.sh " + " ".join(shlex.quote(a) for a in argv)
    meta = {
        "command": command.strip(),
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "wall_seconds": round(elapsed, 1),
        "jobs": args.jobs,
        "bundle": "Windows (Wine)" if args.wine else "Linux",
        **versions,
    }
    order = {(s, e["name"], d): i for i, (s, e, d) in enumerate(
        (s, e, d) for s in chosen for e in manifest["excerpts"] for d in manifest["degradations"])}
    rows.sort(key=lambda r: order[(r["system"], r["excerpt"], r["degradation"])])
    summary = report.summarise(rows, chosen, manifest["degradations"])
    passthrough = report.passthrough(rows)
    os.makedirs(args.results, exist_ok=True)
    with open(os.path.join(args.results, name + ".json"), "w", encoding="utf-8") as f:
        f.write(report.to_json({"meta": meta, "manifest": manifest, "passthrough": passthrough,
                                "summary": summary, "files": rows}))
    with open(os.path.join(args.results, name + ".md"), "w", encoding="utf-8") as f:
        f.write(report.markdown(meta, manifest, summary, passthrough, chosen))
    print(f"results: {os.path.join(args.results, name + '.md')} ({elapsed:.0f} s)")
    print(f"pass-through: {passthrough['exact']}/{passthrough['files']} files exact")
    # A peer that runs too long is reported in its cells; a render that fails fails the run.
    errors = [r for r in rows if "error" in r or ("timed_out" in r and r["system"] in systems.PLUGIN_SETTINGS)]
    if errors or passthrough["exact"] != passthrough["files"]:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

