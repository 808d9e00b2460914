"""The speed figure that counts: CPU time of all the plug-in's threads per audio second per channel.

    /usr/bin/python3 bench/host_cpu_figure.py [--build build/linux] [--material out/speed] [--runs 3]

Renders the 60 s stereo 48 kHz speed material (bench/quality/speed_material.py
makes it when it is missing) through the offline host with every stage on:
DeClick, DeRumble and DeCrackle at their defaults, Noise Reduction on at Noise
-10 dB, Smoothing 5, Treble Recovery 100 % and a 16 kHz low-pass, DeClick
Transients 0 dB and 3 dB; light music and heavy damage (clicks and crackle)
apart. Two figures, both CPU time of every thread of the host process (the
audio thread and both stage threads of each channel) per audio second per
channel:
  process   user + system time of the whole host process (getrusage of the
            child): module load, set-up, file reading and writing included
  render    the host's own "cpu:" line: the same, counted only from the
            first processing call to the last one's return, so the host's
            file reading and writing, the module load and the set-up are
            left out
Each render runs --runs times and the least CPU time counts (a busy machine
only adds).
"""

import argparse
import os
import subprocess
import sys
import tempfile

RATE = 48000
CHANNELS = 2
SECONDS = 60.0

# Parameter titles with normalized values (bench/quality/systems.py's form).
EVERY_STAGE_ON = [
    ("Noise Reduction On", 1.0),
    ("Noise Reduction Noise", 0.0),  # -10 dB of -10..10
    ("Noise Reduction Smoothing", 0.5),  # 5 of 0..10
    ("Noise Reduction Treble Recovery", 0.5),  # 100 % of 0..200
    ("Noise Reduction Low-pass", 140.0 / 181.0),  # 16 kHz of 2..20.1 in 0.1 kHz steps
]
TRANSIENTS = {"0 dB": 0.0, "3 dB": 0.6}  # DeClick Transients, 0..5 dB


def cpu_of(cmd):
    """The child's user + system CPU seconds, its "cpu:" line's seconds and its peak resident set (MB)."""
    with tempfile.TemporaryFile() as log:
        proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        log.seek(0)
        text = log.read().decode(errors="replace")
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError(f"{' '.join(cmd)} failed: {text[-2000:]}")
    rendering = [float(line.split()[1]) for line in text.splitlines() if line.startswith("cpu: ")]
    if not rendering:
        raise RuntimeError(f"{cmd[0]} printed no cpu: line (an older host?)")
    return usage.ru_utime + usage.ru_stime, rendering[0], usage.ru_maxrss / 1024.0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, ".."))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build", "linux"))
    parser.add_argument("--material", default=os.path.join(root, "out", "speed"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    host = os.path.join(args.build, "tools", "host", "tessaloom-host")
    bundle = os.path.join(args.build, "TessaloomVQ.vst3")
    for path in (host, bundle):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build first (scripts/build.sh linux)")
    inputs = {name: os.path.join(args.material, f"{name}-{RATE}.wav") for name in ("light", "heavy")}
    if not all(os.path.exists(p) for p in inputs.values()):
        subprocess.run([sys.executable, os.path.join(here, "quality", "speed_material.py"), "--out", args.material,
                        "--rates", str(RATE)], check=True)

    print(f"offline host, {SECONDS:.0f} s stereo {RATE} Hz, every stage on; least of {args.runs} runs;"
          " ms = CPU ms per audio second per channel")
    print(f"{'material':<8} {'transients':<10} {'process s':>9} {'process ms':>10} {'render s':>8} {'render ms':>9}"
          f" {'peak RSS MB':>11}")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.wav")
        for name, path in inputs.items():
            for label, transients in TRANSIENTS.items():
                cmd = [host, "render", bundle, path, out]
                for title, value in EVERY_STAGE_ON + [("DeClick Transients", transients)]:
                    cmd += ["--param", f"{title}={value}"]
                runs = [cpu_of(cmd) for _ in range(args.runs)]
                process = min(r[0] for r in runs)
                rendering = min(r[1] for r in runs)
                rss = max(r[2] for r in runs)
                scale = 1e3 / (SECONDS * CHANNELS)
                print(f"{name:<8} {label:<10} {process:9.2f} {process * scale:10.2f} {rendering:8.2f}"
                      f" {rendering * scale:9.2f} {rss:11.1f}")

if __name__ == "__main__":
    main()
