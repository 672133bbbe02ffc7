#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for a
# while (seconds, default 60). Not part of CI, which runs a brief fixed set
# of mutations of the definition loader among the report tests.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
# clang and its sanitizer/fuzzer runtime are installed here, on demand: CI
# never runs this script, so scripts/setup does not carry them.
if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-dev 2>/dev/null | grep -q "ok installed"; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "fuzz_run: installing clang libclang-rt-dev"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-dev >/dev/null
fi
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARDO_FUZZ=ON -DVARDO_TESTS=OFF >/dev/null
fi
cmake --build build-fuzz --target fuzz_retorno fuzz_definicao
mkdir -p build-fuzz/corpus
# Seeds: a status text and a reply with sections.
printf 'Senha inv\xe1lida\r\n' > build-fuzz/corpus/status.txt
printf '<PROTOCOLORECEBIMENTO>\r\n"P1"\r\n<LANCDEBITOS>\r\n<ROW A="1,5"/>\r\n</LANCDEBITOS>\r\n<BANCO>\r\n<ROW B="001"/>\r\n<ROW C="X"/>\r\n<DATAPACKET><ROWDATA><NFEMITIDA><ROW CAD_CNPJCPF="1" NFE_SERIE="A" NFE_NUMERONF="2"/></NFEMITIDA></ROWDATA></DATAPACKET>\r\n' \
  > build-fuzz/corpus/resposta.txt
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen \
  build-fuzz/bench/fuzz_retorno -max_total_time="$secs" -max_len=65536 -timeout=10 build-fuzz/corpus
# Seed: the target writes a small stored report definition into an empty corpus.
mkdir -p build-fuzz/corpus-definicao
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen \
  build-fuzz/bench/fuzz_definicao -max_total_time="$secs" -max_len=65536 -timeout=30 build-fuzz/corpus-definicao
