# Shared by scripts/run and scripts/test: installs what the build needs on
# Debian, then configures and builds in build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libcli11-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libvulkan-dev fonts-dejavu-core fonts-liberation
  help2man gzip man-db
  dpkg-dev file
  libsqlite3-dev libpq-dev postgresql libcurl4-openssl-dev
)

# The tests render the HTML report in a real browser, check the collector's
# unit with systemd-analyze, run the package's maintainer scripts with
# adduser and unshare, run a collector as an unprivileged user with setpriv,
# and start ClickHouse servers of their own, as bench/database_load does.
CLICKHOUSE_PACKAGES=(clickhouse-server clickhouse-client)
TEST_PACKAGES=(chromium systemd adduser util-linux "${CLICKHOUSE_PACKAGES[@]}")

# The benchmarks need Google Benchmark; the fuzzer needs clang and its
# sanitizer runtimes.
BENCH_PACKAGES=(libbenchmark-dev time sqlite3 "${CLICKHOUSE_PACKAGES[@]}")
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
FUZZ_DIR="$ROOT/build-fuzz"

# The Windows cross build of the core and the batch tool in build-windows/,
# with MinGW-w64; its programs run through Wine.
WINDOWS_BUILD_DIR="$ROOT/build-windows"
WINDOWS_CROSS_PACKAGES=(
  cmake ninja-build
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 googletest libcli11-dev
  wine wine64
)

configure_windows_build() {
  if [ ! -f "$WINDOWS_BUILD_DIR/build.ninja" ]; then
    cmake -S "$ROOT" -B "$WINDOWS_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DVARNEL_BUILD_WINDOW=OFF
  fi
}

# Installs the packages of the list that are not installed yet; nothing is
# fetched when all are there.
install_packages() {
  local missing=()
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  fi
  cmake --build "$BUILD_DIR" --parallel
}

# Configures build-fuzz/ for the billing file fuzzer: clang with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer.
configure_fuzz() {
  if [ ! -f "$FUZZ_DIR/build.ninja" ]; then
    cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++-14 -DVARNEL_FUZZ=ON -DVARNEL_BUILD_WINDOW=OFF \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  fi
}
