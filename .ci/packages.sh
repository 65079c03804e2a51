# The Debian packages that CI installs where they are missing: one list per
# step, and the one function that installs them. Sourced by the CI scripts.

# The build, the tests, the sanitizer build (.ci/run).
ci_packages_build=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev valgrind)
# Fuzzing, clang-tidy, the allocation suite, benchmarks (.ci/hardening.sh);
# the clang runtime is added by clang_runtime_package.
ci_packages_hardening=(cmake ninja-build g++ clang clang-tidy libbenchmark-dev valgrind)
# 32-bit x86 code built on x86-64 (.ci/probe32.sh), and the emulator for a
# kernel that runs none (.ci/linux32.sh).
ci_packages_multilib=(gcc-multilib g++-multilib)
ci_packages_qemu=(qemu-user)
# The Windows builds, their tests under Wine, the packages and the console
# check (.ci/windows.sh): GoogleTest's sources, Info-ZIP, tmux.
ci_packages_windows=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 googletest zip tmux)
# The report pages rendered in a browser (.ci/report.sh).
ci_packages_report=(chromium)
# 32-bit Wine, from the i386 architecture (it may bring 64-bit packages up
# to its own version); only where the machine runs 32-bit code.
ci_packages_windows32=(wine32:i386)

# The compiler runtime (sanitizers, libFuzzer) that belongs to the installed
# clang: libclang-rt-<major>-dev (14 on Debian 12, 18 on Ubuntu 24.04).
clang_runtime_package() {
  echo "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
}

# ci_install PACKAGE...: installs those of the packages that are missing.
ci_install() {
  local need=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
  done
  ((${#need[@]})) || return 0
  if printf '%s\n' "${need[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  echo "== installing: ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
}
