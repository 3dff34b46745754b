#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent:
# apt-get runs only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain and test harness
  g++ cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # XML settings and configuration files
  libexpat1-dev
)

# Modules add their packages in scripts/packages.d/<module>.txt (one per line).
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ -d "$here/packages.d" ]; then
  for f in "$here"/packages.d/*.txt; do
    [ -e "$f" ] || continue
    while read -r p _; do
      case "$p" in ''|'#'*) continue ;; esac
      PACKAGES+=("$p")
    done < "$f"
  done
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  # Another package manager (an unattended upgrade, a second build) may hold
  # the package locks: wait for it rather than fail the build.
  apt_get() {
    local try
    for try in 1 2 3; do
      if DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=240 "$@"; then
        return 0
      fi
      [ "$try" -lt 3 ] && { echo "setup: apt-get $1 failed, trying again in 30 s"; sleep 30; }
    done
    return 1
  }
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
