#!/usr/bin/env bash
# Installs what building, running and testing Kestro needs on Debian 12.
# Idempotent and non-interactive: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

apt_packages=(
  build-essential cmake pkg-config ninja-build
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev
  nlohmann-json3-dev libbrotli-dev libgtest-dev libx11-dev libxrandr-dev libxi-dev libxext-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils openbox dbus dbus-x11 webkit2gtk-driver
  imagemagick chromium fonts-dejavu-core fonts-urw-base35 libfontconfig-dev
  weston xwayland xcompmgr picom xfwm4 i3-wm mutter x11-apps libxtst-dev trayer
  libcurl4-openssl-dev libsodium-dev minisign openssl python3-gi gir1.2-glib-2.0
  desktop-file-utils appstream lintian
  nodejs npm
)

missing=()
for p in "${apt_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # nodejs/npm may come from outside Debian's packages; a working node 20 is enough.
    if [[ "$p" == nodejs || "$p" == npm ]] && command -v "${p/nodejs/node}" >/dev/null 2>&1; then
      continue
    fi
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages: reinstall only when the lock file changed since the last install.
stamp=node_modules/.kestro-lock-stamp
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: installing npm packages"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
