# Shared by the README's commands: install what is missing, then configure and build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  g++ cmake ninja-build pkg-config
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
  libcurl4-openssl-dev libssl-dev zlib1g-dev libzip-dev zip unzip
  nlohmann-json3-dev libxml2-dev libsystemd-dev systemd libcpp-httplib-dev
  libcairo2-dev libpango1.0-dev libzint-dev fonts-liberation2 poppler-utils zbar-tools
  libgsf-1-dev python3-xlrd cups-daemon cups-client
  libgtest-dev libgmock-dev python3
)

install_packages() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  # sudo clears the environment, so the non-interactive front end goes through env.
  local as_root=(env DEBIAN_FRONTEND=noninteractive)
  [ "$(id -u)" -eq 0 ] || as_root=(sudo "${as_root[@]}")
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
}

# build [cmake --build options]: configures, then builds everything or the targets named.
build() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja
  cmake --build "$BUILD_DIR" "$@"
}
