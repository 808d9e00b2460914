"""The clean excerpts of the benchmark and the damaged corpus made from them.

Music comes from Debian's wesnoth-1.16-music (Ogg Vorbis, 44.1 kHz stereo),
speech from espeak-ng with two voices. Each excerpt is cut, faded in and out,
mixed down to mono where the recipe says so and resampled with scipy's
polyphase resampler; then every degradation of damage.py is applied with a seed
derived from the master seed and the two names. Nothing here is committed:
the corpus is rebuilt from the installed packages, the same on every machine.

The manifest (manifest.json in the corpus folder) lists every excerpt with its
category, source, rate, channels and split: "train" excerpts may be used to
fit the click models, "held-out" ones only to judge them.
"""

import json
import os
import shutil
import struct
import subprocess
import tempfile
from math import gcd

import numpy as np
import soundfile as sf
from scipy import signal

import damage

MUSIC_DIR = "/usr/share/games/wesnoth/1.16/data/core/music"
MASTER_SEED = 20261231
SECONDS = 12.0
FADE_SECONDS = 0.02

SPEECH_TEXT = (
    "The old record turned slowly under the needle. "
    "Somewhere behind the hiss, a voice began to sing about the harbour, the rain, and the long road home. "
    "We listened in silence, and nobody moved until the last note had gone."
)

# name, category, source, start (s), channels, rate, split
EXCERPTS = [
    ("soft-elvish", "soft sustained", "music:elvish-theme.ogg", 24.0, 2, 44100, "train"),
    ("soft-sad", "soft sustained", "music:sad.ogg", 12.0, 1, 96000, "held-out"),
    ("soft-transience", "soft sustained", "music:transience.ogg", 12.0, 2, 48000, "train"),
    ("perc-battle", "dense percussive", "music:battle.ogg", 0.0, 2, 44100, "held-out"),
    ("perc-northerners", "dense percussive", "music:northerners.ogg", 24.0, 2, 48000, "train"),
    ("perc-casualties", "dense percussive", "music:casualties_of_war.ogg", 36.0, 1, 44100, "train"),
    ("tonal-revelation", "solo/tonal", "music:revelation.ogg", 12.0, 2, 96000, "train"),
    ("tonal-city", "solo/tonal", "music:the_city_falls.ogg", 132.0, 1, 48000, "held-out"),
    ("speech-us", "speech", "espeak-ng:en-us", 0.0, 1, 44100, "train"),
    ("speech-gb-f", "speech", "espeak-ng:en-gb+f3", 0.0, 1, 48000, "held-out"),
]

# The --quick subset: no 96 kHz excerpt (the peers are slowest there), fewer damages, 6 s each.
QUICK_EXCERPTS = ["perc-battle", "tonal-city", "speech-gb-f"]
QUICK_DEGRADATIONS = ["clean", "clicks", "crackle", "rumble", "hiss-white-35", "mix"]


def resample(x, rate_in, rate_out):
    if rate_in == rate_out:
        return x
    g = gcd(int(rate_in), int(rate_out))
    return signal.resample_poly(x, int(rate_out) // g, int(rate_in) // g, axis=0)


def speech(voice):
    """espeak-ng's rendering of the fixed text (22.05 kHz mono)."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "speech.wav")
        subprocess.run(["espeak-ng", "-v", voice, "-s", "150", "-g", "4", "-w", path, SPEECH_TEXT],
                       check=True, capture_output=True)
        x, rate = sf.read(path, dtype="float64", always_2d=True)
    return x, rate


def clean_excerpt(source, start, channels, rate_out, seconds=SECONDS):
    kind, what = source.split(":", 1)
    if kind == "music":
        info = sf.info(os.path.join(MUSIC_DIR, what))
        x, rate = sf.read(os.path.join(MUSIC_DIR, what), dtype="float64", always_2d=True,
                          start=int(start * info.samplerate), frames=int(seconds * info.samplerate))
    else:
        x, rate = speech(what)
        x = x * (10.0 ** (-20.0 / 20.0) / max(np.sqrt(np.mean(x**2)), 1e-12))
        want = int(seconds * rate)
        x = np.concatenate([x, np.zeros((max(0, want - x.shape[0]), x.shape[1]))])[:want]
    if channels == 1:
        x = x.mean(axis=1, keepdims=True)
    elif x.shape[1] == 1:
        x = np.repeat(x, channels, axis=1)
    x = resample(x, rate, rate_out)
    frames = int(round(seconds * rate_out))
    x = x[:frames]
    fade = int(FADE_SECONDS * rate_out)
    ramp = 0.5 - 0.5 * np.cos(np.pi * np.arange(fade) / fade)
    x[:fade] *= ramp[:, None]
    x[-fade:] *= ramp[::-1, None]
    # The material is stored as 32-bit float: round once here so that clean and damaged agree.
    return x.astype(np.float32).astype(np.float64)


def write_wav(path, x, rate):
    """32-bit float WAV with only the fmt and data chunks.

    libsndfile adds a PEAK chunk holding the time of writing, which would make
    the same material differ byte for byte between two runs.
    """
    data = np.ascontiguousarray(np.asarray(x, dtype="<f4").reshape(len(x), -1))
    channels = data.shape[1]
    payload = data.tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, int(rate), int(rate) * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(payload)) + payload)


def write_damaged(folder, clean, rate, excerpt_name, degradation, seed=MASTER_SEED):
    """Writes <degradation>.wav and <degradation>.json (the ground truth) into folder."""
    damaged, truth = damage.damage(clean, rate, degradation, damage.seed_for(seed, excerpt_name, degradation))
    truth["excerpt"] = excerpt_name
    write_wav(os.path.join(folder, degradation + ".wav"), damaged, rate)
    with open(os.path.join(folder, degradation + ".json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, separators=(",", ":"))
        f.write("\n")


def build_excerpt(args):
    """Builds one excerpt's folder (clean reference and all its degradations); for a process pool."""
    root, recipe, degradations, seconds = args
    name, category, source, start, channels, rate, split = recipe
    folder = os.path.join(root, name)
    os.makedirs(folder, exist_ok=True)
    clean = clean_excerpt(source, start, channels, rate, seconds)
    write_wav(os.path.join(folder, "reference.wav"), clean, rate)
    for d in degradations:
        write_damaged(folder, clean, rate, name, d)
    return {
        "name": name,
        "category": category,
        "source": source,
        "start_s": start,
        "seconds": seconds,
        "channels": channels,
        "rate": rate,
        "split": split,
        "folder": name,
    }


def build_corpus(root, pool, quick=False):
    """(Re)builds the corpus under root and returns its manifest."""
    if os.path.isdir(root):
        shutil.rmtree(root)
    os.makedirs(root)
    excerpts = [e for e in EXCERPTS if not quick or e[0] in QUICK_EXCERPTS]
    degradations = QUICK_DEGRADATIONS if quick else damage.DEGRADATIONS
    seconds = 6.0 if quick else SECONDS
    entries = list(pool.map(build_excerpt, [(root, e, degradations, seconds) for e in excerpts]))
    manifest = {
        "master_seed": MASTER_SEED,
        "seconds": seconds,
        "degradations": degradations,
        "excerpts": entries,
        "music_package": "wesnoth-1.16-music",
        "speech": "espeak-ng",
    }
    with open(os.path.join(root, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")
    return manifest
