# shellcheck shell=bash
# Shared by the scripts: installs the Debian packages that are missing, then configures and
# builds incrementally. Sourced, not run.

ZELMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck disable=SC2034 # for the scripts that source this file
ZELMORA_BASE_PACKAGES=(g++ cmake ninja-build ccache qt6-base-dev libcurl4-openssl-dev libsqlite3-dev
    libssl-dev libgl-dev libacl1-dev libattr1-dev fonts-liberation2)

need_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            # Nothing here may install packages: say what is missing and how root adds it.
            echo "Missing Debian packages: ${missing[*]}" >&2
            echo "Install them as root, then run this again:" >&2
            echo "  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure_and_build PRESET [TARGET...]
configure_and_build() {
    local preset="$1"
    shift
    cd "$ZELMORA_ROOT" || return 1
    local dir=build
    [ "$preset" != default ] && dir="build-$preset"
    # Configured anew when the preset's settings are not all there (a folder configured before
    # a setting was added to the preset).
    if [ ! -f "$dir/build.ninja" ] || ! grep -q '^ZELMORA_WERROR:BOOL=ON$' "$dir/CMakeCache.txt"; then
        cmake --preset "$preset"
    fi
    if [ $# -gt 0 ]; then
        cmake --build --preset "$preset" --target "$@"
    else
        cmake --build --preset "$preset"
    fi
}

# ordinary_user: the name of a user who is not root, for what must run as one (Debian builds
# its packages so): ZELMORA_BUILD_USER when set, else zelmora-ci, which is added when it does
# not exist yet. Root only.
ordinary_user() {
    local user="${ZELMORA_BUILD_USER:-zelmora-ci}"
    if ! id -u "$user" >/dev/null 2>&1; then
        echo "Adding the user $user to build and test as" >&2
        useradd --create-home --shell /bin/bash --comment "Zelmora 05 builds and tests" "$user"
    fi
    if [ "$(id -u "$user")" -eq 0 ]; then
        echo "$user is root, not an ordinary user" >&2
        exit 1
    fi
    printf '%s\n' "$user"
}

# copy_sources DIR: the sources into DIR, without the build folders: what git tracks and the new
# files it does not ignore.
copy_sources() {
    mkdir -p "$1"
    (
        cd "$ZELMORA_ROOT" || exit
        if git rev-parse --git-dir >/dev/null 2>&1; then
            git ls-files -z --cached --others --exclude-standard |
                while IFS= read -r -d '' file; do
                    # A file deleted but not yet committed is not part of the sources.
                    [ -e "$file" ] && printf '%s\0' "$file"
                done | tar --null -T - -cf - | tar -xf - -C "$1"
        else
            tar --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$1"
        fi
    )
}
