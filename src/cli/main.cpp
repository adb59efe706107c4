// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-cli: the headless front end.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/parallel.h"

namespace {

// Printed to stdout for --help or -h with exit status 0, and to stderr with status 2 when no
// command is given. Its ranges repeat the parsers' checks (for example --integrate 3..50, --box
// 32..512 powers of two, --threads 1..256), so a changed limit in a parser needs the same change
// here.
const char* const kUsage =
    "usage: kalvinor-cli COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  info FILE...           one line per source: format, frames, width, height, bits per\n"
    "                         sample, colour or mono (a still series is given as its files)\n"
    "  frame FILE... N OUT    write frame N (from 0) of the source as PNG: 16-bit where the\n"
    "                         source has more than 8 bits, else 8-bit\n"
    "  align SOURCE... --x X --y Y [--box N] [--estimator K] [--optimize [--margin M]]\n"
    "        [--resample F] [--points FILE.KAP] --csv OUT.csv\n"
    "                         register every frame on the feature at (X, Y) of frame 0 with\n"
    "                         an N-pixel box (32, 64, 128, 256 or 512; default 64), grade it\n"
    "                         with estimator K (0 classic, 1 visual, 2 compression, 3 local\n"
    "                         contrast, 4 gradient (default), 5 deviation, 6 plug-in) and\n"
    "                         write frame,X,Y,Q,D,Peak,Brightness,Ex,XF,YF per frame (from\n"
    "                         0): a point p of frame 0 lies at p + (X + XF, Y + YF) in the\n"
    "                         frame (X, Y whole pixels, XF, YF the fraction); Ex 1 marks a\n"
    "                         frame left out (lost feature, other size, unreadable)\n"
    "                         --optimize refines the shifts against the reference with a\n"
    "                         search of +-M pixels (1..10, default 2); with --resample it\n"
    "                         measures each shift on windows F (1..4) times finer (Bell)\n"
    "                         --points aligns (and optimizes) every alignment point of the\n"
    "                         file: one row per frame and point, frame,point,X,Y,Q,D,Ex;\n"
    "                         without --x/--y the feature is point 1 with its own box\n"
    "  stack SOURCE... [--x X --y Y] [--box N] [--estimator K]\n"
    "        [--keep N | --keep-percent P | --keep auto] [--weight quality|equal]\n"
    "        [--points FILE.KAP | --points auto] [--optimize] -o OUT\n"
    "                         align as above (without --x/--y on a feature the program\n"
    "                         chooses: a planet's disc centre or the most textured area, and\n"
    "                         says which), keep the N best frames (or P percent of the\n"
    "                         included ones; default all), with --optimize refine their shifts\n"
    "                         until settled, stack them and write the result: 16-bit for\n"
    "                         .tif, .png and .fit, 8-bit for .bmp and .jpg\n"
    "                         --points stacks with alignment points (auto: a grid over the\n"
    "                         object): each point keeps its own N sharpest frames, and every\n"
    "                         frame follows the seeing's local warp between the points\n"
    "                         --keep auto tries 1, 2, 5, 10, 25 and 50 percent (each point on\n"
    "                         its own with --points), judging each by how two stacks of its\n"
    "                         even and odd ranks agree, and keeps the best; it says what each\n"
    "                         scored. --weight quality counts each frame by its grade squared\n"
    "        [--scheme FILE.kwv | --layers V1,...,V6]\n"
    "                         sharpen the stack with a wavelet scheme or the six layer\n"
    "                         values (10 keeps a layer, 20 doubles it) and write that instead\n"
    "  run SOURCE... [--x X --y Y] [--box N] [--estimator K]\n"
    "        [--keep N | --keep-percent P | --keep auto] [--weight quality|equal]\n"
    "        [--reference N] [--points FILE.KAP | --points auto]\n"
    "        [--scheme FILE.kwv | --layers V1,...,V6] [--curve FILE.kgs | --gamma G]\n"
    "        [--balance auto|R,G,B] [--rgb-shift auto|RX,RY,BX,BY] [--rotate DEG]\n"
    "        [--flip x|y|xy] [--crop X,Y,W,H] [--resize PERCENT] [-o OUT]\n"
    "                         the whole chain: align on the feature (chosen as for stack\n"
    "                         without --x/--y; point 1 of the points file with --points),\n"
    "                         keep the best frames, stack a reference of the N best first,\n"
    "                         optimize until settled, stack, sharpen the whole image and\n"
    "                         write it (default: the source's name with .png)\n"
    "  master-dark SOURCE... [--sigma K] -o OUT.fit\n"
    "  master-flat SOURCE... [--dark FILE] [--sigma K] -o OUT.fit\n"
    "                         combine a dark or flat series, frame by frame where it lies,\n"
    "                         into the master frame --dark and --flat take: the mean, or\n"
    "                         with --sigma the mean of the values within K standard\n"
    "                         deviations; a flat loses its own dark first. .fit and .fits\n"
    "                         write 32-bit float FITS, .fitk 16-bit integers (128 per 8-bit\n"
    "                         step); a colour source writes OUT_R, OUT_G and OUT_B\n"
    "  export-avi SOURCE... --x X --y Y [--box N] [--estimator K]\n"
    "        [--keep N | --keep-percent P | --keep auto] [--optimize]\n"
    "        [--area feature|max | --integrate N [--mode running|grouped]] -o OUT.avi\n"
    "                         align as for stack, keep the best frames and write them in\n"
    "                         frame order as an uncompressed 24-bit video at 30 frames per\n"
    "                         second: each cut at its registered position, the alignment box\n"
    "                         around the feature (feature, the default) or the largest area\n"
    "                         every frame shares (max); with --integrate each video frame is\n"
    "                         a stack of N (3..50) kept frames, a window running along them\n"
    "                         (running, the default) or N at a time (grouped)\n"
    "\n"
    "colour of stack and run (default: as the source is: a Bayer or RGB SER and colour AVI\n"
    "and stills in colour, the rest mono; a mono result is written with one channel):\n"
    "  --colour, --mono       stack in colour, or mono (the luminance)\n"
    "  --debayer GR|RG|BG|GB  debayer a raw colour mosaic (a grey AVI stream, or a SER file\n"
    "                         with another arrangement than its header names)\n"
    "\n"
    "calibration of stack and run:\n"
    "  --dark FILE            take this dark frame (.bmp, .png, .fit, .fits, .fitk) off every\n"
    "                         frame before it is aligned, optimized and stacked\n"
    "  --flat FILE            divide every stacked frame by this flat field\n"
    "  --sigma K              stack twice and keep only the values within K (0.01..8)\n"
    "                         standard deviations of each pixel's mean: hot pixels,\n"
    "                         satellites and cosmic-ray hits drop out (not with --points)\n"
    "\n"
    "finer grid of stack and run (one alignment point, not with --sigma):\n"
    "  --drizzle F            drizzle the frames onto a grid F (1..3) times finer: each\n"
    "                         pixel shrunk to a drop and spread over the output pixels it\n"
    "                         covers at its sub-pixel shift; for undersampled captures\n"
    "  --pixfrac P            the drop's side in percent of a pixel (10..100, default 80)\n"
    "  --resample F           or interpolate every frame onto a grid F (1..4) times finer\n"
    "                         (Bell kernel) at its sub-pixel shift; the optimizer then\n"
    "                         measures the shifts on that grid too\n"
    "\n"
    "rendering of run (as the Wavelets page's tools show it):\n"
    "  --curve FILE.kgs       the gamma curve of a file the gamma window saved\n"
    "  --gamma G              or the power law of gamma G (0.1..10; 1 is straight)\n"
    "  --balance auto|R,G,B   the balance offsets -100..100, or found from the image as\n"
    "                         \"Авто баланс\" finds them\n"
    "  --rgb-shift auto|RX,RY,BX,BY\n"
    "                         move red and blue against green by whole pixels (-100..100,\n"
    "                         + is right and up), or found over the feature as \"Оценить\"\n"
    "                         finds it\n"
    "\n"
    "the final picture of run (the Final page's steps, in this order):\n"
    "  --rotate DEG           turn it DEG degrees (-360..360) clockwise about its centre;\n"
    "                         the corners left uncovered are black\n"
    "  --flip x|y|xy          mirror its columns (x), its rows (y) or both\n"
    "  --crop X,Y,W,H         keep the W x H pixels from (X, Y), clipped to the picture\n"
    "  --resize PERCENT       resize it (1..400 %) with the B-spline kernel\n"
    "\n"
    "progress of align, stack, run and export-avi (on stderr):\n"
    "  --progress auto        (default) on a terminal one line per stage, updated in place;\n"
    "                         otherwise as plain\n"
    "  --progress plain       lines like \"stack: 40 of 119\", about one per tenth of a stage\n"
    "  --progress json        one object per line, "
    "{\"stage\":\"align\",\"done\":40,\"total\":119,\n"
    "                         \"elapsed\":1.23} (seconds since the start); warnings, the result\n"
    "                         and errors stay plain lines, which never start with '{'\n"
    "  --quiet                nothing but errors\n"
    "\n"
    "threads of every command:\n"
    "  --threads N            use N threads (1..256; default every core); the results are\n"
    "                         the same bytes for any N\n"
    "\n"
    "Exit status 0 on success; otherwise a one-line reason on stderr.\n";

// Takes "--threads N" out of the arguments (every command accepts it) and sets the thread count.
bool TakeThreads(std::vector<std::string>& args) {
  // Every occurrence of --threads is handled, in order, each calling SetWorkerThreads, and all are
  // removed before the command sees its arguments.
  for (size_t k = 0; k < args.size(); ++k) {
    if (args[k] != "--threads") continue;
    int threads = 0;
    // A missing value becomes an empty string, so "--threads" at the end fails with the same
    // message as a bad number.
    const std::string value = k + 1 < args.size() ? args[k + 1] : "";
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
    // Rejects non-numbers, trailing text and anything outside 1..256; for example "--threads 0" or
    // "--threads 4x" returns false and Main exits with status 2.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        threads < 1 || threads > 256) {
      std::fprintf(stderr, "kalvinor-cli: --threads takes a number from 1 to 256\n");
      return false;
    }
    // This runs before dispatch, so the count is in place before any command starts work.
    kalvinor::SetWorkerThreads(threads);
    // Both the flag and its value are erased; a command's own parser would otherwise refuse
    // "--threads" as an unknown option, as export-avi's ParseArgs does.
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(k),
               args.begin() + static_cast<std::ptrdiff_t>(k) + 2);
    // k is stepped back so the loop re-examines the same index, which now holds the next argument.
    // At k = 0 this wraps the unsigned size_t, and the loop's ++k brings it back to 0, which is
    // well defined.
    --k;
  }
  return true;
}

int Main(int argc, char** argv) {
  // No command prints the usage to stderr and returns 2; "--help" or "-h" in place of a command
  // prints it to stdout and returns 0.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  // args excludes the program and command names, so each command sees only its own arguments.
  std::vector<std::string> args(argv + 2, argv + argc);
  // A help flag anywhere after the command wins before any parsing, even where an option expects a
  // value.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  // A bad --threads is a usage error and stops the run before any command starts.
  if (!TakeThreads(args)) return 2;
  // Commands are matched by exact name, and each one's return value becomes the process exit
  // status.
  if (command == "info") return kalvinor::cli::Info(args);
  if (command == "frame") return kalvinor::cli::Frame(args);
  if (command == "align") return kalvinor::cli::Align(args);
  if (command == "stack") return kalvinor::cli::Stack(args);
  if (command == "run") return kalvinor::cli::Run(args);
  if (command == "master-dark") return kalvinor::cli::MasterDark(args);
  if (command == "master-flat") return kalvinor::cli::MasterFlat(args);
  if (command == "export-avi") return kalvinor::cli::ExportAvi(args);
  // Unknown commands share exit status 2 with the other usage errors.
  std::fprintf(stderr, "kalvinor-cli: unknown command '%s' (see kalvinor-cli --help)\n",
               command.c_str());
  return 2;
}

}  // namespace

// Any std::exception that escapes a command becomes a one-line reason on stderr with status 1,
// keeping the single-line error contract. Exceptions of other types are not caught here.
int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalvinor-cli: %s\n", e.what());
    return 1;
  }
}
