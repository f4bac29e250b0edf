#!/usr/bin/env bash
# Builds the page for browsers into BUILD_DIR (scripts/web.sh, with playwright-core for the test) and
# runs page_test.mjs in headless Chromium against the batch tool. The screenshots it takes stay in
# BUILD_DIR/screens for a person to look at.
# Usage: run.sh SOURCE_DIR BUILD_DIR BATCH CHROMIUM
set -euo pipefail
source_dir=$1
build_dir=$2
batch=$3
export CHROMIUM=$4
BUILD_WEB=$build_dir "$source_dir/scripts/web.sh" --test-deps
screens=$build_dir/screens
rm -rf "$screens"
mkdir -p "$screens"
NODE_PATH=$build_dir/node_modules node "$source_dir/tests/web/page_test.mjs" "$build_dir/veltrane.html" "$batch" "$screens"
