#!/usr/bin/env bash
# Times `volumeforge build` of the whole KJV with Strong's numbers beside
# SWORD's osis2mod + mkfastmod on the same text and beside the compiler alone
# with a silent delegate (silent_build), in turn, and checks that the cost
# grows linearly: the same build of a source with half the body, with the
# body twice and with it four times (124,408 sections, so concordance counts
# pass 65,535 and the section widths grow). The WEB and RV1909 sources are
# built in each round too when VF_WEB_SOURCE and VF_RV1909_SOURCE name them.
# The build runs as scripts do: no stored settings, no log shown, no reader.
#
#     bench/build-kjv.sh [RUNS] [BUILD_DIR]     (RUNS 5, BUILD_DIR build-release)
#
# Prints for each size the median wall time and peak RSS of the build, the
# same for silent_build of the KJV, the medians of the paired ratios
# build / peer, build / silent and of the sizes (time and peak memory against
# the KJV's), and the stages of one build of
# the KJV (the time between its status lines).
# VF_KJV_SOURCE names the KJV source (scripts/corpus/make-source engKJV2006eb
# kjv.htm makes one); the peer needs libsword-utils and sword-text-kjv
# (scripts/setup.sh installs them) and bench/peer-sword-build, or the script
# that VF_PEER_SWORD_BUILD names.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs=${1:-5}
dir=${2:-build-release}
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac
source=${VF_KJV_SOURCE:-}
if [ -z "$source" ] || [ ! -f "$source" ]; then
    echo "build-kjv: set VF_KJV_SOURCE to the KJV source (scripts/corpus/make-source engKJV2006eb kjv.htm)" >&2
    exit 2
fi
peer=${VF_PEER_SWORD_BUILD:-$root/../shared/bench/peer-sword-build}
if [ ! -x "$peer" ]; then
    echo "build-kjv: no peer script at $peer (set VF_PEER_SWORD_BUILD)" >&2
    exit 2
fi
(cd "$root" && scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DVF_BUILD_TESTS=OFF -DVF_BUILD_BENCH=ON) >&2
work=$(mktemp -d /tmp/vf-build-kjv.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The sources are written by a process of their own: a build's peak RSS is
# the high-water mark of the process that started it, carried over exec, so
# the runner below holds none of the texts.
python3 - "$source" "$work" "${VF_WEB_SOURCE:-}" "${VF_RV1909_SOURCE:-}" <<'PY'
import os, sys

source, work, web, rv1909 = sys.argv[1:5]

# The KJV as it is, with the first half of its body, and with its body twice
# and four times. The body is cut between top-level lines, so every size parses.
text = open(source, "rb").read()
start = text.index(b"<body>") + len(b"<body>")
end = text.rindex(b"</body>")
head, body, tail = text[:start], text[start:end], text[end:]
half = body[: body.index(b"\n<h", len(body) // 2) + 1]
contents = {"kjv": lambda: text, "half": lambda: head + half + tail,
            "double": lambda: head + body * 2 + tail, "quadruple": lambda: head + body * 4 + tail}
for name, given in (("web", web), ("rv1909", rv1909)):
    if given and os.path.isfile(given):
        contents[name] = lambda given=given: open(given, "rb").read()
for name, content in contents.items():
    folder = os.path.join(work, name)
    os.mkdir(folder)
    with open(os.path.join(folder, name + ".htm"), "wb") as out:
        out.write(content())
PY
python3 - "$runs" "$dir/app/volumeforge" "$dir/bench/silent_build" "$peer" "$work" <<'PY'
import os, re, statistics, subprocess, sys, time

runs, tool, silent, peer, work = (int(sys.argv[1]),) + tuple(sys.argv[2:6])
sizes = ("half", "kjv", "double", "quadruple")
others = tuple(name for name in ("web", "rv1909") if os.path.isdir(os.path.join(work, name)))
sources = {name: os.path.join(work, name, name + ".htm") for name in sizes + others}


def build(name, stages=None, alone=False):
    """One build (by silent_build when alone): wall seconds, peak RSS in MiB, exit code."""
    command = ([silent, sources[name]] if alone else
               [tool, "build", "--no-preferences", "--show-log", "never", "--no-open-in-reader",
                sources[name]])
    began = time.perf_counter()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE if stages is not None else subprocess.DEVNULL)
    if stages is not None:
        last, at = "start", began
        for raw in child.stderr:
            line = raw.decode("utf-8", "replace").strip()
            if not line or line.startswith(("CIMSize", "Dumping", "KeyString")):
                continue
            now = time.perf_counter()
            stages.append((last, now - at))
            last, at = line[:56], now
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - began
    if stages is not None:
        stages.append((last, began + wall - at))
    return wall, usage.ru_maxrss / 1024.0, os.waitstatus_to_exitcode(status)


def sword():
    """osis2mod + mkfastmod as the peer script reports them (its own export excluded)."""
    done = subprocess.run([peer], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    found = re.search(r"total ([0-9.]+) s", done.stdout)
    if not found:
        sys.exit("build-kjv: the peer printed no total: " + done.stdout + done.stderr)
    return float(found.group(1))


build("kjv")  # warm-up
build("kjv", alone=True)
times = {name: [] for name in sources}
peaks = {name: [] for name in sources}
codes = set()
silent_times, silent_peaks, silent_ratios = [], [], []
peer_times, peer_ratios = [], []
size_ratios = {name: [] for name in sizes}
for _ in range(runs):
    pair = {}
    for name in sizes + others:
        pair[name], peak, code = build(name)
        times[name].append(pair[name])
        peaks[name].append(peak)
        codes.add((name, code))
    alone, peak, code = build("kjv", alone=True)
    silent_times.append(alone)
    silent_peaks.append(peak)
    codes.add(("silent", code))
    silent_ratios.append(pair["kjv"] / alone)
    peer_time = sword()
    peer_times.append(peer_time)
    peer_ratios.append(pair["kjv"] / peer_time)
    for name in sizes:
        size_ratios[name].append(pair[name] / pair["kjv"])

median = statistics.median
for name in sizes + others:
    print("build %-9s %6.1f MB  median %.3f s (min %.3f, max %.3f), peak %.1f MiB"
          % (name, os.path.getsize(sources[name]) / 1e6, median(times[name]), min(times[name]),
             max(times[name]), max(peaks[name])))
print("silent_build kjv     median %.3f s (min %.3f, max %.3f), peak %.1f MiB"
      % (median(silent_times), min(silent_times), max(silent_times), max(silent_peaks)))
print("peer osis2mod+mkfastmod median %.3f s (min %.3f, max %.3f)"
      % (median(peer_times), min(peer_times), max(peer_times)))
print("kjv / peer     paired median %.4f (min %.4f, max %.4f) over %d runs"
      % (median(peer_ratios), min(peer_ratios), max(peer_ratios), runs))
print("kjv / silent   paired median %.4f (min %.4f, max %.4f) over %d runs"
      % (median(silent_ratios), min(silent_ratios), max(silent_ratios), runs))
for name in sizes:
    if name != "kjv":
        print("%-9s / kjv paired median time %.3f, peak memory %.3f"
              % (name, median(size_ratios[name]), max(peaks[name]) / max(peaks["kjv"])))
print("exit codes: " + ", ".join("%s %d" % c for c in sorted(codes)))
stages = []
build("kjv", stages)
print("stages of one KJV build (seconds from each status line to the next):")
for name, seconds in stages:
    if seconds >= 0.005:
        print("  %7.3f  %s" % (seconds, name))
PY
