# Shared by run.sh and test.sh. Everything runs as the user who called the
# script; only installing missing packages needs root, and asks sudo for it.

# Installs the Debian packages named as arguments that are not installed yet.
install_missing() {
  local need=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
  done
  [ ${#need[@]} -gt 0 ] || return 0
  local root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing packages: ${need[*]}. Install them as root (apt-get install ${need[*]}), then run this again." >&2
      exit 1
    fi
    echo "Installing the missing packages ${need[*]} needs root: asking sudo."
    root=(sudo)
  else
    echo "installing: ${need[*]}"
  fi
  "${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
}

# Runs a command as the user who called the script: under sudo, as the user
# who called sudo, so that the build never belongs to root.
as_user() {
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    sudo -u "$SUDO_USER" -- "$@"
  else
    "$@"
  fi
}

# Stops with the way out when a build folder holds files the user cannot write
# (left by an earlier run as root).
check_build_dir() {
  if [ -e "$1" ] && [ -n "$(as_user find "$1" ! -writable -print -quit 2>/dev/null)" ]; then
    echo "$1 holds files you cannot write (from an earlier run as root?): remove it with 'sudo rm -rf $1' and run this again." >&2
    exit 1
  fi
}
