"""The seeded damage generator: same seed, same bytes; ground truth that matches the damage."""

import filecmp
import math
import os
import tempfile
import unittest

import numpy as np

import damage
import material

RATE = 48000


def clean_signal(frames=RATE * 2, channels=2):
    t = np.arange(frames) / RATE
    x = np.stack([0.1 * np.sin(2 * np.pi * (220.0 + 110.0 * c) * t) for c in range(channels)], axis=1)
    return x.astype(np.float32).astype(np.float64)


class DeterminismTest(unittest.TestCase):
    def test_same_seed_same_bytes(self):
        clean = clean_signal()
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
            for d in damage.DEGRADATIONS:
                material.write_damaged(a, clean, RATE, "x", d)
                material.write_damaged(b, clean, RATE, "x", d)
                for ext in (".wav", ".json"):
                    with self.subTest(degradation=d, file=ext):
                        self.assertTrue(filecmp.cmp(os.path.join(a, d + ext), os.path.join(b, d + ext),
                                                    shallow=False))

    def test_seeds_differ_by_excerpt_and_degradation(self):
        seeds = {damage.seed_for(material.MASTER_SEED, e, d) for e in ("a", "b") for d in damage.DEGRADATIONS}
        self.assertEqual(len(seeds), 2 * len(damage.DEGRADATIONS))
        clean = clean_signal()
        one, _ = damage.damage(clean, RATE, "clicks", 1)
        two, _ = damage.damage(clean, RATE, "clicks", 2)
        self.assertFalse(np.array_equal(one, two))


class GroundTruthTest(unittest.TestCase):
    def test_clicks(self):
        clean = clean_signal(RATE * 12)
        damaged, truth = damage.damage(clean, RATE, "clicks", 5)
        events = truth["clicks"]["events"]
        info = truth["clicks"]
        self.assertTrue(5.0 <= info["rate_per_s"] <= 20.0)
        self.assertEqual({e["shape"] for e in events}, set(damage.CLICK_SHAPES))
        added = damaged - clean
        covered = np.zeros_like(added, dtype=bool)
        for e in events:
            self.assertTrue(2 <= e["length"] <= round(3.0 * RATE / 1000.0))
            self.assertTrue(-30.0 + 20 * math.log10(0.5) - 1e-9 <= e["peak_dbfs"] <= -3.0)
            covered[e["start"] : e["start"] + e["length"], e["channel"]] = True
        # Nothing was added outside the described spans.
        self.assertEqual(float(np.max(np.abs(added[~covered]))), 0.0)
        # A lone click's peak is the level written down.
        lone = [e for e in events if all(abs(o["start"] - e["start"]) > 200 or o is e
                                          for o in events if o["channel"] == e["channel"])]
        for e in lone[:20]:
            span = added[e["start"] : e["start"] + e["length"], e["channel"]]
            self.assertAlmostEqual(20 * math.log10(np.max(np.abs(span))), e["peak_dbfs"], delta=0.01)
        # Stereo: events on both channels a few samples apart, and events on one channel only.
        starts = {}
        for e in events:
            starts.setdefault(e["channel"], []).append(e["start"])
        paired = [s for s in starts[0] if any(0 < abs(s - t) <= 12 for t in starts[1])]
        self.assertTrue(paired)
        self.assertTrue(len(events) < 2 * len(starts[0]) or len(events) < 2 * len(starts[1]))
        # Not on a grid: the gaps between clicks vary.
        gaps = np.diff(sorted(starts[0]))
        self.assertGreater(np.std(gaps), 0.3 * np.mean(gaps))

    def test_levels_of_the_broadband_damage(self):
        clean = clean_signal()
        for name, level in (("hiss-white-45", -45.0), ("hiss-pink-35", -35.0)):
            with self.subTest(name):
                damaged, truth = damage.damage(clean, RATE, name, 9)
                added = damaged - clean
                for c in range(added.shape[1]):
                    rms = 20 * math.log10(math.sqrt(np.mean(added[:, c] ** 2)))
                    self.assertAlmostEqual(rms, level, delta=1e-6)
        damaged, truth = damage.damage(clean, RATE, "crackle", 9)
        self.assertTrue(300.0 <= truth["crackle"]["rate_per_s"] <= 3000.0)
        lengths = truth["crackle"]["length"]
        self.assertEqual(len(lengths), truth["crackle"]["count"])
        self.assertTrue(1 <= min(lengths) and max(lengths) <= round(0.2 * RATE / 1000.0))
        self.assertLess(float(np.max(np.abs(damaged - clean))), 10 ** (-30 / 20))

    def test_rumble_stays_below_40_hz(self):
        clean = clean_signal()
        damaged, truth = damage.damage(clean, RATE, "rumble", 4)
        spectrum = np.abs(np.fft.rfft(damaged - clean, axis=0)) ** 2
        freqs = np.fft.rfftfreq(clean.shape[0], 1.0 / RATE)
        self.assertGreater(spectrum[freqs < 40.0].sum() / spectrum.sum(), 0.99)
        self.assertTrue(all(5.0 <= t["freq_hz"] <= 30.0 for t in truth["rumble"]["tones"]))

    def test_mix_holds_all_four(self):
        _, truth = damage.damage(clean_signal(), RATE, "mix", 3)
        self.assertTrue({"clicks", "crackle", "rumble", "hiss"} <= truth.keys())


if __name__ == "__main__":
    unittest.main()
