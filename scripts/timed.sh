# Sourced by the build and test scripts: `timed NAME COMMAND...` runs COMMAND and prints one line
# with its wall and CPU time (user + system, children included), so that every run of the CI
# shows what each part costs; scripts/ci-times.sh sums them.
timed() {
  local name=$1 TIMEFORMAT
  shift
  TIMEFORMAT="ci-time ${name}: %R s wall, %U s user, %S s system"
  time "$@"
}

# Ninja for a new build folder when it is installed (it schedules better than make and starts
# faster); a folder configured before keeps its generator.
generator_for() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    echo "-GNinja"
  fi
}
