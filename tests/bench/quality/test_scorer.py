"""The quality scorer on synthetic cases whose answers are known."""

import math
import unittest

import numpy as np
from scipy import signal

import damage
import scorer

RATE = 48000


def music_like(frames, channels=2, seed=1):
    """Broadband test signal: a few partials plus filtered noise, different per channel."""
    rng = np.random.Generator(np.random.PCG64(seed))
    t = np.arange(frames) / RATE
    out = np.zeros((frames, channels))
    for c in range(channels):
        for f in (110.0, 440.0, 1320.0, 3960.0):
            out[:, c] += 0.05 * np.sin(2 * np.pi * f * t + c)
        out[:, c] += signal.lfilter([1.0], [1.0, -0.9], 0.01 * rng.standard_normal(frames))
    return out


class ScoreTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.clean = music_like(RATE * 2)
        cls.damaged, cls.truth = damage.damage(cls.clean, RATE, "clicks", 7)

    def test_processed_equal_to_clean_is_perfect(self):
        r = scorer.score(self.truth, self.clean, self.damaged, self.clean, RATE)
        self.assertTrue(r["scored"])
        self.assertEqual(r["snr_after_db"], math.inf)
        self.assertEqual(r["mag_snr_after_db"], math.inf)
        self.assertEqual(r["audible_after"], 0)
        self.assertGreater(r["audible_before"], 0)
        self.assertEqual(r["click_residual_db"], -math.inf)

    def test_processed_equal_to_damaged_gains_nothing(self):
        r = scorer.score(self.truth, self.clean, self.damaged, self.damaged, RATE)
        self.assertTrue(r["exact"])
        self.assertEqual(r["snr_gain_db"], 0.0)
        self.assertEqual(r["mag_snr_gain_db"], 0.0)
        self.assertEqual(r["click_residual_db"], 0.0)
        self.assertEqual(r["audible_after"], r["audible_before"])
        self.assertTrue(all(g in (0.0, None) for g in r["band_snr_gain_db"].values()))

    def test_gain_change_gives_the_exact_snr(self):
        for g in (0.5, 0.9, 1.01, 2.0):
            with self.subTest(gain=g):
                r = scorer.score({}, self.clean, self.clean, g * self.clean, RATE)
                want = -20.0 * math.log10(abs(g - 1.0))
                self.assertAlmostEqual(r["snr_after_db"], want, places=9)
                # Magnitudes scale alike, so the phase-blind SNR is the same.
                self.assertAlmostEqual(r["mag_snr_after_db"], want, places=9)

    def test_shifted_render_is_reported_not_scored(self):
        for shift in (1, -1, 7, 300):
            with self.subTest(shift=shift):
                moved = np.roll(self.damaged, shift, axis=0)
                r = scorer.score(self.truth, self.clean, self.damaged, moved, RATE)
                self.assertFalse(r["scored"])
                self.assertEqual(r["alignment"]["lag"], shift)
                self.assertNotIn("snr_after_db", r)

    def test_high_pass_phase_shift_is_not_a_misalignment(self):
        processed = scorer.derumble_reference(self.damaged, RATE)
        self.assertTrue(scorer.alignment(self.damaged, processed, RATE)["ok"])

    def test_unrelated_output_is_reported(self):
        cases = [
            ("silence", np.zeros_like(self.damaged)),
            ("other signal", np.random.Generator(np.random.PCG64(99)).standard_normal(self.damaged.shape)),
            ("inverted", -self.damaged),
            ("one sample short", self.damaged[:-1]),
        ]
        for name, processed in cases:
            with self.subTest(name):
                self.assertFalse(scorer.alignment(self.damaged, processed, RATE)["ok"])


class BandTest(unittest.TestCase):
    def test_a_tone_error_lands_in_its_octave_only(self):
        clean = music_like(RATE)
        t = np.arange(RATE) / RATE
        for freq, band in ((700.0, "500"), (5000.0, "4k"), (30.0, "<63")):
            with self.subTest(freq=freq):
                test = clean + 0.001 * np.sin(2 * np.pi * freq * t)[:, None]
                bands = scorer.band_snr_db(clean, test, RATE)
                finite = [k for k, v in bands.items() if v is not None and math.isfinite(v) and v < 200]
                self.assertEqual(finite, [band])


class AudibleClickTest(unittest.TestCase):
    def setUp(self):
        rng = np.random.Generator(np.random.PCG64(3))
        self.quiet = 0.001 * rng.standard_normal((RATE, 1))  # -60 dBFS background
        self.event = {"channel": 0, "start": RATE // 2, "length": 3}

    def with_click(self, background, amplitude, spread):
        x = background.copy()
        s = self.event["start"]
        energy = amplitude**2 * 3
        x[s : s + spread, 0] += math.sqrt(energy / spread)
        return x

    def test_audibility_table(self):
        loud = 0.3 * np.random.Generator(np.random.PCG64(4)).standard_normal((RATE, 1))
        cases = [
            ("loud click on quiet ground", self.quiet, 0.3, 3, 1),
            ("smeared over 5 ms, same energy", self.quiet, 0.3, int(0.005 * RATE), 1),
            ("small click under loud broadband", loud, 0.05, 3, 0),
            ("below the absolute floor", np.zeros((RATE, 1)), 1e-4, 3, 0),
        ]
        for name, ground, amp, spread, expected in cases:
            with self.subTest(name):
                test = self.with_click(ground, amp, spread)
                self.assertEqual(scorer.audible_clicks([self.event], ground, test, RATE), expected)
                self.assertEqual(scorer.audible_clicks([self.event], ground, ground, RATE), 0)


class AudibleLeftTest(unittest.TestCase):
    def test_clicks_audible_only_after_processing_are_counted_apart(self):
        rng = np.random.Generator(np.random.PCG64(5))
        ground = 0.001 * rng.standard_normal((RATE, 1))
        loud_span = slice(RATE // 4 - 2000, RATE // 4 + 2000)
        ground[loud_span, 0] += 0.3 * rng.standard_normal(4000)
        # One click on quiet ground (audible), one under loud broadband (masked).
        events = [{"channel": 0, "start": 3 * RATE // 4, "length": 3},
                  {"channel": 0, "start": RATE // 4, "length": 3}]
        damaged = ground.copy()
        damaged[events[0]["start"] : events[0]["start"] + 3, 0] += 0.3
        damaged[events[1]["start"] : events[1]["start"] + 3, 0] += 0.05
        truth = {"clicks": {"events": events}}
        cases = [
            # name, processed, still audible, audible only after
            ("untouched", damaged, 1, 0),
            ("first repaired", np.where(np.arange(RATE)[:, None] >= RATE // 2, ground, damaged), 0, 0),
            # The loud ground around the masked click is removed: it stands out
            # now, which is harm, not a click left.
            ("masking removed", np.where((np.arange(RATE)[:, None] >= loud_span.start)
                                         & (np.arange(RATE)[:, None] < loud_span.stop)
                                         & (np.abs(np.arange(RATE)[:, None] - RATE // 4) > 3), 0.0, damaged),
             1, 1),
        ]
        for name, processed, left, new in cases:
            with self.subTest(name):
                r = scorer.click_scores(truth, ground, damaged, processed, RATE)
                self.assertEqual(r["audible_before"], 1)
                self.assertEqual(r["audible_after"], left)
                self.assertEqual(r["audible_new"], new)
                self.assertLessEqual(r["audible_left_percent"], 100.0)


class NoiseScoreTest(unittest.TestCase):
    def setUp(self):
        frames = RATE * 2
        self.clean = music_like(frames, channels=1)
        self.clean[frames // 2 :] = 0.0  # the second second is noise alone
        self.damaged, truth = damage.damage(self.clean, RATE, "hiss-white-35", 11)
        self.noise = self.damaged - self.clean

    def test_known_reductions(self):
        perfect = scorer.noise_scores(self.clean, self.damaged, self.clean, RATE)
        self.assertGreater(perfect["noise_attenuation_db"], 100.0)
        self.assertEqual(perfect["lsd_after_db"], 0.0)
        self.assertGreater(perfect["noise_frames"], 0)
        self.assertGreater(perfect["signal_frames"], 0)

        nothing = scorer.noise_scores(self.clean, self.damaged, self.damaged, RATE)
        self.assertEqual(nothing["noise_attenuation_db"], 0.0)
        self.assertEqual(nothing["lsd_before_db"], nothing["lsd_after_db"])

        half = scorer.noise_scores(self.clean, self.damaged, self.clean + 0.5 * self.noise, RATE)
        self.assertAlmostEqual(half["noise_attenuation_db"], 20.0 * math.log10(2.0), delta=0.05)
        self.assertLess(half["lsd_after_db"], half["lsd_before_db"])

        # Taking 6 dB from the music itself is distortion, not noise removal.
        dull = scorer.noise_scores(self.clean, self.damaged, 0.5 * self.damaged, RATE)
        self.assertGreater(dull["lsd_after_db"], 5.0)


class DerumbleReferenceTest(unittest.TestCase):
    def test_matches_two_butterworth_sections(self):
        x = music_like(RATE, channels=1)
        for rate in (44100, 48000, 96000):
            with self.subTest(rate=rate):
                b, a = signal.butter(2, 40.0, btype="highpass", fs=rate)
                want = signal.lfilter(b, a, signal.lfilter(b, a, x, axis=0), axis=0)
                np.testing.assert_allclose(scorer.derumble_reference(x, rate), want, rtol=0, atol=1e-12)


if __name__ == "__main__":
    unittest.main()
