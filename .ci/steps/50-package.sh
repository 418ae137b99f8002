#!/usr/bin/env bash
# The Debian packages, made from the build folder the tests just passed in (CPack strips the
# programs), and checked by scripts/package: lintian, file lists, menu entries, manual pages,
# dependencies, and the unpacked programs run from an empty root.
set -euo pipefail
cd "$(dirname "$0")/../.."
PELMAR_PACKAGE_BUILD=build bash scripts/package
