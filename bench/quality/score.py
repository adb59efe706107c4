#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Scores stacked images of a seeing sequence against its known scene.

  score.py sequence --seq DIR --format FMT --out RECORD.json [--kalvinor TIF --kalvinor-time TXT]
                    [--kalvinor-keep K] [--share-result PERCENT=TIF]...
                    [--align CSV] [--pss TIF --pss-time TXT | --pss-note TEXT]
                    [--scale N --fine-result MODE=TIF...]
  score.py table RECORD.json... --markdown OUT.md

Every image is compared on luminance (0.2126 R + 0.7152 G + 0.0722 B for colour) with the
truth, after fitting a sub-pixel translation (truth shifted through its spectrum, which is exact
for the band-limited scene) and a gain and offset by least squares, inside the truth frame less a
border of 16 pixels plus the largest true shift. PSNR takes the truth's range there as the peak;
SSIM is Wang et al.'s (Gaussian window, sigma 1.5).

An undersampled sequence (--scale N, rendered with --pixel-scale N) is also scored against its
truth-fine.png: each N-times result (MODE.tif, with MODE-time.txt and MODE.log beside it), the
1x stack enlarged N times (Lanczos-4, the same geometry: output pixel o covers input
[o / N - 0.5, (o + 1) / N - 0.5]) and truth.png enlarged alike, the most any 1x picture shows;
each also with "resolved": where its Fourier ring correlation with the truth first falls below
0.5, in cycles per frame pixel.
"""
import argparse
import csv
import glob
import json
import math
import os
import re
import struct
import sys

import cv2
import numpy as np
from astropy.io import fits
from scipy import fft as sfft
from scipy import ndimage, optimize

LUMA = np.array([0.2126, 0.7152, 0.0722])
BASELINE_VERSION = 1
PAD = 64  # reflected border around the truth before shifting it through its spectrum


def luminance(image):
    image = np.asarray(image, dtype=np.float64)
    return image @ LUMA if image.ndim == 3 else image


def read_image(path):
    """An image as float RGB (H x W x 3) or grey (H x W), rows from the top."""
    if path.lower().endswith((".fit", ".fits")):
        with fits.open(path) as f:
            data = np.asarray(f[0].data, dtype=np.float64)
        if data.ndim == 3:
            data = np.moveaxis(data, 0, -1)
        return data[::-1]  # the first FITS row is the bottom one
    image = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    if image is None:
        raise IOError("cannot read " + path)
    if image.ndim == 3:
        image = cv2.cvtColor(image, cv2.COLOR_BGR2RGB)
    return image.astype(np.float64)


def ser_frames(path):
    with open(path, "rb") as f:
        header = f.read(178)
        colour, _, width, height, depth, count = struct.unpack_from("<6i", header, 18)
        sample = np.uint8 if depth <= 8 else np.dtype("<u2")
        per_frame = width * height * (3 if colour >= 100 else 1)
        for _ in range(count):
            data = np.frombuffer(f.read(per_frame * np.dtype(sample).itemsize), dtype=sample)
            if colour >= 100:
                frame = data.reshape(height, width, 3).astype(np.float64)
                yield frame if colour == 100 else frame[..., ::-1]
            elif colour in (8, 9, 10, 11):
                # OpenCV names mosaics by the second row: its BG is an RGGB sensor.
                code = {8: cv2.COLOR_BayerBG2RGB, 9: cv2.COLOR_BayerGB2RGB,
                        10: cv2.COLOR_BayerGR2RGB, 11: cv2.COLOR_BayerRG2RGB}[colour]
                yield cv2.cvtColor(data.reshape(height, width), code).astype(np.float64)
            else:
                yield data.reshape(height, width).astype(np.float64)


def avi_frames(path):
    capture = cv2.VideoCapture(path)
    while True:
        ok, frame = capture.read()
        if not ok:
            break
        yield cv2.cvtColor(frame, cv2.COLOR_BGR2RGB).astype(np.float64)


def sequence_source(seq, fmt):
    """The files a stacker is given: one container, or the frames in order."""
    containers = glob.glob(os.path.join(seq, "sequence.*"))
    if containers:
        return containers
    return sorted(glob.glob(os.path.join(seq, "frame_*")))


def frames(seq, fmt):
    files = sequence_source(seq, fmt)
    if files[0].endswith(".ser"):
        yield from ser_frames(files[0])
    elif files[0].endswith(".avi"):
        yield from avi_frames(files[0])
    else:
        for path in files:
            yield read_image(path)


def read_truth_csv(seq):
    with open(os.path.join(seq, "truth.csv")) as f:
        return [{k: float(v) for k, v in row.items()} for row in csv.DictReader(f)]


def fourier_shift(image, dx, dy):
    """image moved by (dx, dy): the result at p is the image at p - (dx, dy); reflected edges."""
    padded = np.pad(image, PAD, mode="reflect")
    spectrum = sfft.rfft2(padded, workers=-1)
    ky = sfft.fftfreq(padded.shape[0])[:, None]
    kx = sfft.rfftfreq(padded.shape[1])[None, :]
    moved = sfft.irfft2(spectrum * np.exp(-2j * np.pi * (kx * dx + ky * dy)), padded.shape, workers=-1)
    return moved[PAD:PAD + image.shape[0], PAD:PAD + image.shape[1]]


class Scorer:
    """Compares images with the truth (luminance) inside its border."""

    def __init__(self, truth, border):
        self.truth = truth
        self.border = border
        padded = np.pad(truth, PAD, mode="reflect").astype(np.float32)
        self.shape = padded.shape
        self.spectrum = sfft.rfft2(padded, workers=-1)
        self.ky = sfft.fftfreq(padded.shape[0])[:, None]
        self.kx = sfft.rfftfreq(padded.shape[1])[None, :]

    def truth_at(self, ox, oy, h, w):
        """The truth sampled at (x + ox, y + oy) for the pixels (x, y) of an h x w image."""
        ramp = np.exp(2j * np.pi * (self.kx * ox + self.ky * oy)).astype(np.complex64)
        moved = sfft.irfft2(self.spectrum * ramp, self.shape, workers=-1)
        return moved[PAD:PAD + h, PAD:PAD + w].astype(np.float64)

    def coarse_offset(self, image):
        """Where the image lies in the truth, to a pixel, by phase correlation."""
        h, w = image.shape
        H, W = self.truth.shape
        window = np.outer(np.hanning(h), np.hanning(w))
        a = np.zeros((H, W))
        a[:h, :w] = (image - image.mean()) * window
        b = (self.truth - self.truth.mean()) * np.outer(np.hanning(H), np.hanning(W))
        cross = np.fft.fft2(b) * np.conj(np.fft.fft2(a))
        corr = np.fft.ifft2(cross / (np.abs(cross) + 1e-9 * np.abs(cross).max())).real
        oy, ox = np.unravel_index(np.argmax(corr), corr.shape)
        return (ox if ox <= W // 2 else ox - W), (oy if oy <= H // 2 else oy - H)

    def region(self, ox, oy, h, w):
        """Slices of an image's pixels that lie inside the truth less its border."""
        b = self.border
        H, W = self.truth.shape
        x0, x1 = max(b - ox, 2), min(W - b - ox, w - 2)
        y0, y1 = max(b - oy, 2), min(H - b - oy, h - 2)
        if x1 - x0 < 32 or y1 - y0 < 32:
            raise ValueError("image does not cover the scene")
        return slice(int(math.floor(y0)), int(math.ceil(y1))), slice(int(math.floor(x0)), int(math.ceil(x1)))

    def score(self, image):
        image = luminance(image)
        h, w = image.shape
        ox0, oy0 = self.coarse_offset(image)
        ys, xs = self.region(ox0, oy0, h, w)
        seen = image[ys, xs].ravel()
        design = np.column_stack([seen, np.ones_like(seen)])

        def fit(shift):
            truth = self.truth_at(ox0 + shift[0], oy0 + shift[1], h, w)[ys, xs]
            coeffs, *_ = np.linalg.lstsq(design, truth.ravel(), rcond=None)
            return truth, coeffs

        def mse(shift):
            truth, coeffs = fit(shift)
            return float(np.mean((truth.ravel() - design @ coeffs) ** 2))

        # The coarse offset is right to a pixel, so the remainder is a fraction.
        result = optimize.minimize(mse, (0.0, 0.0), method="Nelder-Mead",
                                   options={"xatol": 0.002, "fatol": 1e-9,
                                            "initial_simplex": [(0, 0), (0.3, 0), (0, 0.3)]})
        truth, coeffs = fit(result.x)
        fitted = (design @ coeffs).reshape(truth.shape)
        peak = truth.max() - truth.min()
        error = float(np.mean((truth - fitted) ** 2))
        return {"psnr": 10 * math.log10(peak * peak / error), "ssim": ssim(truth, fitted, peak),
                "dx": float(ox0 + result.x[0]), "dy": float(oy0 + result.x[1])}

    def resolved(self, image, scored, scale):
        """The finest detail the image carries, in cycles per frame pixel: where its Fourier ring
        correlation with the truth (placed as scored) first falls below 0.5."""
        image = luminance(image)
        h, w = image.shape
        ys, xs = self.region(round(scored["dx"]), round(scored["dy"]), h, w)
        truth = self.truth_at(scored["dx"], scored["dy"], h, w)[ys, xs]
        image = image[ys, xs]
        window = np.outer(np.hanning(image.shape[0]), np.hanning(image.shape[1]))
        a = sfft.rfft2((truth - truth.mean()) * window)
        b = sfft.rfft2((image - image.mean()) * window)
        radius = np.hypot(sfft.rfftfreq(image.shape[1])[None, :], sfft.fftfreq(image.shape[0])[:, None])
        width = 0.0125  # rings in cycles per pixel of the truth
        previous = (0.0, 1.0)
        for ring in range(int(0.5 / width)):
            inside = (radius >= ring * width) & (radius < (ring + 1) * width)
            x, y = a[inside], b[inside]
            frc = np.real(np.vdot(y, x)) / math.sqrt(np.vdot(x, x).real * np.vdot(y, y).real)
            centre = (ring + 0.5) * width
            if frc < 0.5:
                f0, c0 = previous
                return scale * (f0 + (centre - f0) * (c0 - 0.5) / (c0 - frc))
            previous = (centre, frc)
        return scale * 0.5


def ssim(a, b, peak):
    c1, c2 = (0.01 * peak) ** 2, (0.03 * peak) ** 2
    blur = lambda x: ndimage.gaussian_filter(x, 1.5, truncate=3.5)
    ma, mb = blur(a), blur(b)
    va, vb, cov = blur(a * a) - ma * ma, blur(b * b) - mb * mb, blur(a * b) - ma * mb
    index = ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2))
    return float(index[5:-5, 5:-5].mean())


def baselines(seq, fmt, scorer, rows, share):
    """Scores that depend only on the sequence, kept beside it."""
    path = os.path.join(seq, "baselines.json")
    if os.path.exists(path):
        with open(path) as f:
            kept = json.load(f)
        if kept.get("version") == BASELINE_VERSION and kept.get("share") == share:
            return kept
    fwhm = np.array([r["fwhm"] for r in rows])
    sharpest = int(np.argmin(fwhm))
    chosen = set(np.argsort(fwhm, kind="stable")[:max(1, round(share * len(rows)))].tolist())
    total, stack, best = None, None, None
    for n, frame in enumerate(frames(seq, fmt)):
        lum = luminance(frame)
        total = lum if total is None else total + lum
        if n == sharpest:
            best = lum
        if n in chosen:
            # Back into the scene's geometry: frame n shows scene point p at p + (dx, dy).
            aligned = fourier_shift(lum, -rows[n]["dx"], -rows[n]["dy"])
            stack = aligned if stack is None else stack + aligned
    kept = {"version": BASELINE_VERSION, "share": share,
            "best": scorer.score(best), "mean": scorer.score(total / len(rows)),
            "true_shift": scorer.score(stack / len(chosen)), "true_shift_frames": len(chosen)}
    with open(path, "w") as f:
        json.dump(kept, f)
    return kept


def read_time(path):
    """Wall time (s) and peak memory (MB) from /usr/bin/time -v."""
    if not path or not os.path.exists(path):
        return None, None
    text = open(path, errors="replace").read()
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)", text)
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    seconds = None
    if wall:
        seconds = 0.0
        for part in wall.group(1).split(":"):
            seconds = seconds * 60 + float(part)
    return seconds, (int(peak.group(1)) / 1024 if peak else None)


def registration_rms(align_csv, rows):
    """RMS length of (X + XF, Y + YF) - (truth shift of frame n - that of frame 0), pixels."""
    if not align_csv or not os.path.exists(align_csv):
        return None
    squares = []
    with open(align_csv) as f:
        for r in csv.DictReader(f):
            if int(r["Ex"]):
                continue
            n = int(r["frame"])
            ex = float(r["X"]) + float(r["XF"]) - (rows[n]["dx"] - rows[0]["dx"])
            ey = float(r["Y"]) + float(r["YF"]) - (rows[n]["dy"] - rows[0]["dy"])
            squares.append(ex * ex + ey * ey)
    return math.sqrt(sum(squares) / len(squares)) if squares else None


def enlarged(image, scale):
    """A plain N-times enlargement; OpenCV's pixel centres give the stacks' 2x geometry."""
    h, w = image.shape
    return cv2.resize(image, (w * scale, h * scale), interpolation=cv2.INTER_LANCZOS4)


def log_note(log):
    """Why a stack left no result: the last line its run printed."""
    if not os.path.exists(log):
        return "no result"
    lines = [line.strip() for line in open(log, errors="replace") if line.strip()]
    return "n/a (%s)" % (lines[-1] if lines else "no result")


def fine_scores(args, largest, kalvinor):
    """The N-times figures against truth-fine.png."""
    scale = args.scale
    truth = luminance(read_image(os.path.join(args.seq, "truth-fine.png")))
    scorer = Scorer(truth, scale * (16 + math.ceil(largest)))
    coarse = luminance(read_image(os.path.join(args.seq, "truth.png")))

    def scored(image):
        result = scorer.score(image)
        result["resolved"] = scorer.resolved(image, result, scale)
        return result

    fine = {"scale": scale, "truth_enlarged": scored(enlarged(coarse, scale))}
    fine["enlarged"] = scored(enlarged(luminance(kalvinor), scale)) if kalvinor is not None else \
        {"note": "no 1x result"}
    for item in args.fine_result:
        mode, image = item.split("=", 1)
        base = image[:-len(os.path.splitext(image)[1])]
        if not os.path.exists(image):
            fine[mode] = {"note": log_note(base + ".log")}
            continue
        try:
            fine[mode] = scored(read_image(image))
        except (ValueError, IOError) as error:
            fine[mode] = {"note": str(error)}
        fine[mode]["time"], fine[mode]["memory"] = read_time(base + "-time.txt")
    return fine


def command_sequence(args):
    rows = read_truth_csv(args.seq)
    truth = luminance(read_image(os.path.join(args.seq, "truth.png")))
    largest = max(max(abs(r["dx"]), abs(r["dy"])) for r in rows)
    scorer = Scorer(truth, 16 + math.ceil(largest))
    record = {"name": os.path.basename(os.path.normpath(args.seq)), "frames": len(rows),
              "size": "%dx%d" % (truth.shape[1], truth.shape[0]), "format": args.format}
    record["baselines"] = baselines(args.seq, args.format, scorer, rows, args.share)
    kalvinor = None
    for who in ("kalvinor", "pss"):
        image = getattr(args, who)
        if image and os.path.exists(image):
            try:
                picture = read_image(image)
                if who == "kalvinor":
                    kalvinor = picture
                record[who] = scorer.score(picture)
            except (ValueError, IOError) as error:
                record[who] = {"note": str(error)}
        else:
            record[who] = {"note": getattr(args, who + "_note") or "no result"}
        record[who]["time"], record[who]["memory"] = read_time(getattr(args, who + "_time"))
    record["keep"] = args.kalvinor_keep
    record["shares"] = {}
    for item in args.share_result:
        share, image = item.split("=", 1)
        try:
            record["shares"][share] = scorer.score(read_image(image))
        except (ValueError, IOError) as error:
            record["shares"][share] = {"note": str(error)}
    record["registration_rms"] = registration_rms(args.align, rows)
    if args.scale > 1:
        record["fine"] = fine_scores(args, largest, kalvinor)
    with open(args.out, "w") as f:
        json.dump(record, f, indent=1)


def cell(result, key, digits):
    value = result.get(key) if result else None
    return "n/a" if value is None else "%.*f" % (digits, value)


def pair(result):
    if not result or "psnr" not in result:
        return (result or {}).get("note", "n/a")
    return "%s / %s" % (cell(result, "psnr", 2), cell(result, "ssim", 3))


def triple(result):
    """PSNR / SSIM / the finest detail resolved, cycles per frame pixel."""
    text = pair(result)
    return text + " / " + cell(result, "resolved", 3) if result and "psnr" in result else text


def cost(result):
    if not result or result.get("time") is None:
        return "n/a"
    return "%.1f s / %d MB" % (result["time"], result["memory"] or 0)


def share_cells(shares):
    """The fixed shares' PSNRs in order, and the best of them with its share."""
    scored = [(float(k), v.get("psnr")) for k, v in shares.items()]
    listed = " / ".join("n/a" if p is None else "%.2f" % p for _, p in sorted(scored))
    valid = [(p, k) for k, p in scored if p is not None]
    if not valid:
        return [listed, "n/a"]
    psnr, share = max(valid)
    return [listed, "%g %% / %.2f" % (share, psnr)]


def fine_table(records):
    """The undersampled sequences' N-times figures, against truth-fine.png."""
    fine = [r for r in records if "fine" in r]
    if not fine:
        return ""
    header = ["sequence (against truth-fine.png)", "1x stack enlarged PSNR / SSIM / resolved",
              "drizzle PSNR / SSIM / resolved", "resample PSNR / SSIM / resolved",
              "truth.png enlarged PSNR / SSIM / resolved", "drizzle time / peak mem", "resample time / peak mem"]
    lines = ["", "| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for r in fine:
        f = r["fine"]
        row = ["%s (%dx, %s, %d frames)" % (r["name"], f["scale"], r["size"], r["frames"]),
               triple(f.get("enlarged")), triple(f.get("drizzle")), triple(f.get("resample")),
               triple(f.get("truth_enlarged")), cost(f.get("drizzle")), cost(f.get("resample"))]
        lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines) + "\n"


def command_table(args):
    records = []
    for path in args.records:
        with open(path) as f:
            records.append(json.load(f))
    keep = records[0].get("keep") or "25"
    keep = keep if keep == "auto" else keep + " %"
    shares = sorted({float(k) for r in records for k in r.get("shares", {})})
    header = ["sequence", "kalvinor (keep %s) PSNR / SSIM" % keep, "best frame PSNR", "unaligned mean PSNR",
              "true-shift stack PSNR / SSIM", "PSS PSNR / SSIM", "reg RMS px",
              "kalvinor time / peak mem", "PSS time / peak mem"]
    if shares:
        header += ["kalvinor keeping %s %% PSNR" % " / ".join("%g" % s for s in shares), "best share / PSNR"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for r in records:
        b = r["baselines"]
        rms = r.get("registration_rms")
        row = ["%s (%s, %s, %d frames)" % (r["name"], r["format"], r["size"], r["frames"]),
               pair(r["kalvinor"]), cell(b["best"], "psnr", 2), cell(b["mean"], "psnr", 2),
               pair(b["true_shift"]), pair(r["pss"]), "n/a" if rms is None else "%.3f" % rms,
               cost(r["kalvinor"]), cost(r["pss"])]
        if shares:
            row += share_cells(r.get("shares", {}))
        lines.append("| " + " | ".join(row) + " |")
    text = "\n".join(lines) + "\n" + fine_table(records)
    sys.stdout.write(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("sequence")
    s.add_argument("--seq", required=True)
    s.add_argument("--format", required=True)
    s.add_argument("--out", required=True)
    s.add_argument("--share", type=float, default=0.25)
    for who in ("kalvinor", "pss"):
        s.add_argument("--" + who)
        s.add_argument("--%s-time" % who, dest=who + "_time")
        s.add_argument("--%s-note" % who, dest=who + "_note")
    s.add_argument("--align")
    s.add_argument("--kalvinor-keep", dest="kalvinor_keep", default="25")
    s.add_argument("--share-result", dest="share_result", action="append", default=[])
    s.add_argument("--scale", type=int, default=1)
    s.add_argument("--fine-result", dest="fine_result", action="append", default=[])
    t = sub.add_parser("table")
    t.add_argument("records", nargs="+")
    t.add_argument("--markdown")
    args = parser.parse_args()
    (command_sequence if args.command == "sequence" else command_table)(args)


if __name__ == "__main__":
    main()
