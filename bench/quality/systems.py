"""The systems the benchmark runs: the plug-in through the offline host at a few
named settings, and the open peers (ffmpeg filters and sox noisered).

Each system turns one input WAV into one output WAV of the same length and
layout; `run` reports the CPU seconds (user + system, all threads) the child
process used.
"""

import math
import os
import resource
import subprocess
import tempfile

import numpy as np
import soundfile as sf

import material

# The plug-in's named settings: parameter titles with normalized values.
PLUGIN_SETTINGS = {
    "tq-defaults": [],
    "tq-nr": [("Noise Reduction On", 1.0)],
    "tq-nr-max": [("Noise Reduction On", 1.0), ("Noise Reduction Noise", 0.0)],
    "tq-no-derumble": [("Include DeRumble", 0.0)],
    "tq-extra-precision": [("DeClick Extra Precision", 1.0)],
    # One restoration stage off, to see which stage a harm comes from (run
    # only when named with --systems).
    "tq-no-decrackle": [("DeCrackle On", 0.0)],
    "tq-no-declick": [("DeClick On", 0.0)],
    # Pass-through: must give back every input bit for bit once the latency is removed.
    "tq-bypass": [("Bypass", 1.0)],
}

FFMPEG_FILTERS = {
    "adeclick": "adeclick",
    "adeclick-strong": "adeclick=t=1.5",
    "afftdn": "afftdn",
    "anlmdn": "anlmdn",
    # Two cascaded 40 Hz Butterworth sections, the classic rumble filter.
    "highpass-40": "highpass=f=40:p=2,highpass=f=40:p=2",
}

# Fixed delays (samples at a rate) of the peers that have one: the input is padded
# by that much and the output trimmed, as a host compensates a reported latency.
# The alignment check confirms the figures at every rate.
FFMPEG_LATENCY = {
    "afftdn": lambda rate: int(0.025 * rate),
    "anlmdn": lambda rate: int(round(0.008 * rate)),
}

# Systems that run a 40 Hz high-pass pair on everything: their waveform figures
# are taken against the clean signal through the same pair, so the phase shift
# of the bass does not count as damage (the magnitude figures need no such help).
DERUMBLE_REFERENCE = {"tq-defaults", "tq-nr", "tq-nr-max", "tq-extra-precision", "tq-no-decrackle", "tq-no-declick",
                      "highpass-40"}

SOX_SYSTEMS = ["sox-noisered"]

# Column order of the tables.
SYSTEMS = list(PLUGIN_SETTINGS) + list(FFMPEG_FILTERS) + SOX_SYSTEMS

# What a run without --systems renders: everything but the stage-off variants.
STAGE_OFF_SYSTEMS = {"tq-no-decrackle", "tq-no-declick"}
DEFAULT_SYSTEMS = [s for s in SYSTEMS if s not in STAGE_OFF_SYSTEMS]

DESCRIPTIONS = {
    "tq-defaults": "TessaloomVQ at its defaults",
    "tq-nr": "TessaloomVQ, Noise Reduction On",
    "tq-nr-max": "TessaloomVQ, Noise Reduction On, Noise -10 dB",
    "tq-no-derumble": "TessaloomVQ, Include DeRumble off",
    "tq-extra-precision": "TessaloomVQ, DeClick Extra Precision on",
    "tq-no-decrackle": "TessaloomVQ, DeCrackle off",
    "tq-no-declick": "TessaloomVQ, DeClick off",
    "tq-bypass": "TessaloomVQ, Bypass on (pass-through check)",
    "adeclick": "ffmpeg adeclick (defaults)",
    "adeclick-strong": "ffmpeg adeclick=t=1.5",
    "afftdn": "ffmpeg afftdn (defaults)",
    "anlmdn": "ffmpeg anlmdn (defaults)",
    "highpass-40": "ffmpeg highpass=f=40:p=2 twice",
    "sox-noisered": "sox noisered 0.5, profile from the added damage (+ -100 dBFS floor)",
}


class Tools:
    """Where the offline host and the bundle are, and how to start the host."""

    def __init__(self, host, bundle, prefix=()):
        self.host = host
        self.bundle = bundle
        self.prefix = list(prefix)


class TimedOut(RuntimeError):
    pass


def run_measured(cmd, cpu_limit=None):
    """Runs cmd; returns the child's CPU seconds.

    cpu_limit caps the child's CPU seconds (not wall time, so the verdict does
    not depend on how busy the machine is); past it the child is stopped and
    TimedOut raised. Any other failure raises with the child's output.
    """
    def limit():
        if cpu_limit:
            soft = int(math.ceil(cpu_limit))
            resource.setrlimit(resource.RLIMIT_CPU, (soft, soft + 5))

    with tempfile.TemporaryFile() as log:
        proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                preexec_fn=limit)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        cpu = usage.ru_utime + usage.ru_stime
        # The limit's signal ends the child however it reacts (ffmpeg exits with its own code).
        if proc.returncode != 0 and cpu_limit and cpu >= 0.9 * cpu_limit:
            raise TimedOut(f"{os.path.basename(cmd[0])} used more than {cpu_limit:.0f} CPU seconds")
        if proc.returncode != 0:
            log.seek(0)
            out = log.read().decode(errors="replace")[-2000:]
            raise RuntimeError(f"{' '.join(cmd)} failed ({proc.returncode}, {cpu:.1f} CPU s): {out}")
    return cpu


def noise_profile_input(damaged, reference, folder):
    """The damage alone (damaged − clean) as a WAV file, for sox's noise profile.

    A white floor at -100 dBFS is added: on an all-zero profile (an undamaged
    or rumble-only file) noisered removes nearly everything.
    """
    d, rate = sf.read(damaged, dtype="float64", always_2d=True)
    c, _ = sf.read(reference, dtype="float64", always_2d=True)
    floor = 1e-5 * np.random.Generator(np.random.PCG64(1)).standard_normal(d.shape)
    path = os.path.join(folder, "noise.wav")
    material.write_wav(path, d - c + floor, rate)
    return path


def run(system, tools, damaged, reference, output, cpu_limit=None):
    """Renders damaged into output with the named system; returns CPU seconds."""
    if system in PLUGIN_SETTINGS:
        cmd = tools.prefix + [tools.host, "render", tools.bundle, damaged, output]
        for title, value in PLUGIN_SETTINGS[system]:
            cmd += ["--param", f"{title}={value}"]
        return run_measured(cmd, cpu_limit)
    if system in FFMPEG_FILTERS:
        chain = FFMPEG_FILTERS[system]
        if system in FFMPEG_LATENCY:
            latency = FFMPEG_LATENCY[system](sf.info(damaged).samplerate)
            chain = f"apad=pad_len={latency},{chain},atrim=start_sample={latency}"
        return run_measured(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", damaged,
                             "-af", chain, "-c:a", "pcm_f32le", output], cpu_limit)
    if system == "sox-noisered":
        with tempfile.TemporaryDirectory() as tmp:
            noise = noise_profile_input(damaged, reference, tmp)
            profile = os.path.join(tmp, "noise.prof")
            cpu = run_measured(["sox", "-V1", noise, "-n", "noiseprof", profile])
            # noisered holds back its last window: pad the input and cut the output to length.
            frames = sf.info(damaged).frames
            cpu += run_measured(["sox", "-V1", damaged, "-e", "floating-point", "-b", "32", output,
                                 "pad", "0", "8192s", "noisered", profile, "0.5", "trim", "0", f"{frames}s"], cpu_limit)
        return cpu
    raise ValueError(f"unknown system {system!r}")
