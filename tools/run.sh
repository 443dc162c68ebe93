#!/usr/bin/env bash
# What `./dev run` shows until the deliverables exist: the newest working program.
set -euo pipefail
build=$1
echo "Corvane: nothing to run yet; the deliverables are still being built."
