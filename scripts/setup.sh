#!/usr/bin/env bash
# Installs everything VolumeForge needs to build, test and benchmark, from
# Debian's packages. Does nothing when all of it is present; otherwise runs
# apt-get update once and installs what is missing.
set -euo pipefail

packages=(
  # build
  cmake g++ make ninja-build pkg-config python3 clang-format
  # tests, fuzzing and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # engine libraries and data; the HTML 4.01 entity sets for scripts/gen_entity_tables.py
  libstemmer-dev unicode-data w3c-sgml-lib
  # the stemmers' test vocabularies and the Python stemmer the "earlyenglish" test derives from
  snowball-data python3-snowballstemmer
  # realistic sources (scripts/corpus/make-source) and the peer parsers of the benchmarks
  libsword-utils sword-text-kjv sword-text-web sword-text-sparv libxml2-dev libgumbo-dev
  # versification counts read by scripts/gen_versemap.py and its test
  libsword-dev
  # image sizes the image-header tests compare with; cjpeg for scripts/make-image-fixtures.py
  file libjpeg-turbo-progs
  # the line-end oracle of the Verse Linker tests and its benchmark's peer
  dos2unix
  # update feeds: read with libxml2, fetched over http and https with libcurl
  libcurl4-openssl-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
