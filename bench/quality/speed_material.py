"""Music for the speed figures: one long stereo excerpt per rate, light and heavy.

    /usr/bin/python3 bench/quality/speed_material.py [--out DIR] [--seconds S] [--rates 44100,48000,96000]

Writes into DIR (default out/speed) for every rate R:
    light-R.wav   the excerpt with light surface noise (pink hiss at -45 dBFS RMS),
                  typical lightly damaged music
    heavy-R.wav   the excerpt with the quality benchmark's clicks and crackle added
                  together (both damages on the same music)
The excerpt, the damage and the seeds come from material.py and damage.py, so
the files are the same on every machine. channel_engine_bench reads them
(KTR_BENCH_MUSIC_DIR) and bench/host_cpu_figure.sh renders the 48 kHz pair
through the offline host.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import damage  # noqa: E402
import material  # noqa: E402

# A dense, varied track: strings, brass and percussion over the whole minute.
SOURCE = "music:northerners.ogg"
START_S = 24.0
NAME = "speed-northerners"


def added(clean, rate, degradation):
    """The damage alone that the named degradation adds to clean."""
    damaged, _ = damage.damage(clean, rate, degradation, damage.seed_for(material.MASTER_SEED, NAME, degradation))
    return damaged - clean


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "..", "out", "speed"))
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--rates", default="44100,48000,96000")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for rate in (int(r) for r in args.rates.split(",")):
        clean = material.clean_excerpt(SOURCE, START_S, 2, rate, args.seconds)
        light = clean + added(clean, rate, "hiss-pink-45")
        heavy = clean + added(clean, rate, "clicks") + added(clean, rate, "crackle")
        for name, x in (("light", light), ("heavy", heavy)):
            path = os.path.join(args.out, f"{name}-{rate}.wav")
            material.write_wav(path, x, rate)
            print(path)


if __name__ == "__main__":
    main()
