#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not installed yet.
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ make pkg-config libgtest-dev libgmock-dev
  # engine and platform layer
  zlib1g-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev
  liblz4-dev libjpeg62-turbo-dev nettle-dev libicu-dev
  # window
  qt6-base-dev
  # fonts the platform layer maps the Windows families to
  fonts-wqy-zenhei fonts-arphic-uming fonts-arphic-ukai fonts-liberation2
  fonts-dejavu-core fonts-urw-base35 fonts-noto-cjk
  # fonts that characters the Chinese fonts lack fall back to: most scripts
  # (Hebrew, Arabic, ...), symbols and emoji, CJK Extensions A and B
  fonts-noto-core fonts-symbola fonts-hanazono
  # independent readers used by the tests
  qpdf poppler-utils mupdf-tools ghostscript emf2svg
  # time zones the date tests run in; the PDF/A checker
  tzdata python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "error: these packages are missing and cannot be installed without root or sudo: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${SUDO[@]}" apt-get update -qq || ! "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "error: apt-get could not install: ${missing[*]}" >&2
  exit 1
fi
