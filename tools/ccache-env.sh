# Sourced by the build scripts: the compiler cache of the Linux builds, outside the clone, so
# that a new clone, a second build folder or a worktree compiles only what changed.
#   KV_CCACHE_DIR  the cache (default /var/cache/kv-dsb/ccache, or ~/.cache/kv-dsb/ccache
#                  when not run as root)
if [ "$(id -u)" -eq 0 ]; then
  export CCACHE_DIR=${KV_CCACHE_DIR:-/var/cache/kv-dsb/ccache}
else
  export CCACHE_DIR=${KV_CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kv-dsb/ccache}
fi
# Paths under the clone are hashed relative to it, and the working folder (which the debug
# information names) not at all, so another clone hits the same entries.
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
mkdir -p "$CCACHE_DIR"
